import { Wrench } from "lucide-react";
import type { ThreadItem } from "../../fold/types";
import { humanizeIdentifier } from "../../format/format";
import { Spinner } from "../../ui";
import { MessageMarkdown } from "../markdown/MessageMarkdown";
import { CollapsibleRow } from "./CollapsibleRow";

export function OtherItemRow({ item }: { item: ThreadItem }) {
  const text = typeof item.text === "string" && item.text.trim() !== "" ? item.text : null;
  return (
    <CollapsibleRow
      icon={<Wrench size={14} aria-hidden />}
      label={humanizeIdentifier(item.kind)}
      detail={typeof item.fallbackText === "string" ? item.fallbackText : null}
      trailing={item.status === "inProgress" ? <Spinner size={12} label="Running" /> : null}
      body={text !== null ? <MessageMarkdown text={text} className="text-sm" /> : null}
    />
  );
}
