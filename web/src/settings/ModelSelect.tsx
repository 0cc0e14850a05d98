import { Fragment } from "react";
import type { ModelEntry } from "../catalog/catalog";
import { modelLabel } from "../thread/tools/approvalSubject";
import { Button } from "../ui";
import { groupModelsByPrice } from "../composer/models";
import { modelPriceText } from "./providerText";

export interface ModelSelectProps {
  label: string;
  value: string | null;
  models: readonly ModelEntry[];
  loading: boolean;
  error: string | null;
  defaultLabel: string;
  provider: string;
  onChange: (modelId: string | null) => void;
  /** Offered beside the error: loads the list again. */
  onRetry?: () => void;
}

export function modelOptionText(model: ModelEntry): string {
  let text = model.displayLabel || modelLabel(model.modelId);
  if (model.contextLimit !== null) text += ` · ${model.contextLimit.toLocaleString()} context`;
  text += modelPriceText(model);
  if (model.contributor) text += " · Contributor";
  return text;
}

/** A native select of a provider's models; the first option is the provider's own default. */
export function ModelSelect({ label, value, models, loading, error, defaultLabel, provider, onChange, onRetry }: ModelSelectProps) {
  const missing = !loading && value !== null && !models.some((m) => m.modelId === value);
  const groups = provider === "quorvex" ? groupModelsByPrice(models) : [{ label: "", models: [...models] }];
  return (
    <div className="flex min-w-0 flex-col gap-1">
      <select
        aria-label={label}
        disabled={loading}
        value={value ?? ""}
        onChange={(event) => onChange(event.target.value === "" ? null : event.target.value)}
        className="h-8 w-full min-w-0 max-w-[22rem] rounded-lg border border-line bg-raised px-2 text-sm disabled:opacity-45 sm:w-[22rem]"
      >
        <option value="">{loading ? "Loading models…" : defaultLabel}</option>
        {missing && <option value={value}>{`${value} (saved · unavailable)`}</option>}
        {groups.map((group, i) =>
          group.label ? (
            <Fragment key={group.label}>
              {i > 0 && <option disabled>──────────</option>}
              <optgroup label={group.label}>
                {group.models.map((m) => (
                  <option key={m.modelId} value={m.modelId}>
                    {modelOptionText(m)}
                  </option>
                ))}
              </optgroup>
            </Fragment>
          ) : (
            group.models.map((m) => (
              <option key={m.modelId} value={m.modelId}>
                {modelOptionText(m)}
              </option>
            ))
          ),
        )}
      </select>
      {error && (
        <div className="flex items-center gap-2">
          <p role="alert" className="text-xs text-danger-text">
            {error}
          </p>
          {onRetry && (
            <Button size="sm" variant="ghost" onClick={onRetry}>
              Try again
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
