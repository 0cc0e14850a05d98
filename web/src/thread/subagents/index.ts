export { SubagentRow } from "./SubagentRow";
export { SubagentControls } from "./SubagentControls";
export { WorkflowCard } from "./WorkflowCard";
export { WorkflowDetails } from "./WorkflowDetails";
export { WorkflowAgentRow } from "./WorkflowAgentRow";
export { CancelRunButton } from "./CancelRunButton";
export { StatField, RunField } from "./fields";
export * from "./workflow";
