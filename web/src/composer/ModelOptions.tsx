import { Fragment } from "react";
import type { ProviderId } from "../api/types";
import type { ModelEntry } from "../catalog/catalog";
import { MenuLabel, MenuRadioItem, MenuSeparator } from "../ui";
import { ContributorBadge } from "./ContributorBadge";
import { displayLabelOf, groupModelsByPrice, isContributorModel, isFreeModel, modelFacts } from "./models";

const CONTRIBUTOR_NOTE = "Prompts and outputs may be used to improve Meta's products.";

function ModelItem({ model, provider }: { model: ModelEntry; provider: ProviderId }) {
  const free = provider === "quorvex" && isFreeModel(model);
  const contributor = isContributorModel(model);
  const badge = free ? (
    <span className="shrink-0 rounded bg-ok/15 px-1 text-[10px] font-semibold text-ok-text">FREE</span>
  ) : contributor ? (
    <ContributorBadge />
  ) : undefined;
  const description = [modelFacts(model), contributor ? CONTRIBUTOR_NOTE : null].filter(Boolean).join(" · ");
  return <MenuRadioItem value={model.modelId} label={displayLabelOf(model)} badge={badge} description={description || undefined} />;
}

/** Radio items of a model menu; Quorvex models come in price groups. Place inside a MenuRadioGroup. */
export function ModelOptions({ models, provider }: { models: readonly ModelEntry[]; provider: ProviderId }) {
  if (provider !== "quorvex") return models.map((m) => <ModelItem key={m.modelId} model={m} provider={provider} />);
  return groupModelsByPrice(models).map((group, index) => (
    <Fragment key={group.label}>
      {index > 0 && <MenuSeparator />}
      <MenuLabel>{group.label}</MenuLabel>
      {group.models.map((m) => (
        <ModelItem key={m.modelId} model={m} provider={provider} />
      ))}
    </Fragment>
  ));
}
