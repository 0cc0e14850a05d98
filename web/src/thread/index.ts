// The thread view's public names.

export { describeToolCall, firstText, goalToolNames, parseToolArgs, toolKind, toolKinds } from "./tools/toolKind";
export type { ToolArgs, ToolCallSummary, ToolKind } from "./tools/toolKind";
export { diffCellBudget, lineDiff } from "./tools/lineDiff";
export type { DiffRow } from "./tools/lineDiff";
export {
  combinedDiffRows,
  diffRows,
  diffStats,
  editOutputDiff,
  editOutputRest,
  isPatchDiff,
  parseEditOutput,
  splitLines,
  toolCallDiff,
} from "./tools/toolCallDiff";
export type { DiffHunk, DiffStats, DisplayRow, EditBlock, ToolDiff } from "./tools/toolCallDiff";
export { approvalSubject, modelLabel } from "./tools/approvalSubject";
export type { ApprovalSubjectView } from "./tools/approvalSubject";

export {
  dirName,
  fileExtensions,
  fileName,
  formatFileSize,
  isAbsolutePath,
  isMarkdownPath,
  looksLikeFilePath,
  resolveFileLink,
} from "./links/fileLinks";
export type { FileLink, LineRange } from "./links/fileLinks";
export { workspaceFileLinks } from "./links/fileLinkContext";
export { ThreadFileLinks } from "./links/ThreadFileLinks";
export { editedFileOf } from "./links/editedFile";

export { MessageMarkdown } from "./markdown/MessageMarkdown";
export { CodeBlock } from "./markdown/CodeBlock";
export { InlineCode } from "./markdown/InlineCode";
export { MarkdownLink } from "./markdown/MarkdownLink";
export { MarkdownImage } from "./markdown/MarkdownImage";
export { FileLinkContext, useFileLinks } from "./markdown/FileLinkContext";
export type { FileLinkContextValue } from "./markdown/FileLinkContext";
export { highlightLanguages, extensionLanguages, highlightLine, languageOfPath } from "./markdown/highlight";
export { textOf } from "./markdown/textOf";
export { streamingWords } from "./markdown/streamingWords";

export { ItemView } from "./items/ItemView";
export type { ItemViewProps } from "./items/ItemView";
export { CollapsibleRow } from "./items/CollapsibleRow";
export type { CollapsibleRowProps, RowTone } from "./items/CollapsibleRow";
export { ToolCallCard, itemSummary, toolIcons } from "./items/ToolCallCard";
export type { Gate } from "./items/ToolCallCard";
export { TaskControls } from "./items/TaskControls";
export { OpenInFilesButton } from "./items/OpenInFilesButton";
export { QuestionAnswers } from "./items/QuestionAnswers";
export { ReasoningRow } from "./items/ReasoningRow";
export { UserShellRow, AskToRunButton } from "./items/UserShellRow";
export { CompactionDivider } from "./items/CompactionDivider";
export { SteeredMessage } from "./items/SteeredMessage";
export { ReplyText } from "./items/ReplyText";
export { OtherItemRow } from "./items/OtherItemRow";
export { GeneratedImage } from "./items/GeneratedImage";
export { classifyTurnError } from "./items/classifyTurnError";
export type { TurnErrorClass } from "./items/classifyTurnError";
export { failedStatuses, lastOutputLine } from "./items/lastOutputLine";
export type { ItemActions } from "./items/itemActions";

export { OutputViewer } from "./output/OutputViewer";
export type { OutputReader, OutputViewerProps } from "./output/OutputViewer";
export { CombinedDiffView, DiffCounts, DiffView, SingleDiffView } from "./output/DiffView";
export { FileChangeChip, FilesChanged, fileChanges, itemDiff } from "./output/FilesChanged";
export type { FileChange, FileOpener } from "./output/FilesChanged";
export { formatBytes, storedOutput } from "./output/storedOutput";
export type { OutputRef, StoredOutput } from "./output/storedOutput";
