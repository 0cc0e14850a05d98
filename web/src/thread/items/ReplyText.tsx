import { memo } from "react";
import type { ThreadItem } from "../../fold/types";
import { classNames } from "../../ui";
import { MessageMarkdown } from "../markdown/MessageMarkdown";

export const ReplyText = memo(function ReplyText({ item, streaming = false }: { item: ThreadItem; streaming?: boolean }) {
  return <MessageMarkdown text={item.text ?? ""} stream={streaming} className={classNames(streaming && "streaming")} />;
});
