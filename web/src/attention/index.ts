// The attention cards under a thread's transcript and the provider handoff.

export { AttentionStack } from "./AttentionStack";
export { ApprovalCard } from "./ApprovalCard";
export { QuestionCard } from "./QuestionCard";
export { BypassNotice } from "./BypassNotice";
export { GoalCard } from "./GoalCard";
export { PlanCard, PlanStatusIcon } from "./PlanCard";
export { QueuedMessages } from "./QueuedMessages";
export { TakeOverCard } from "./TakeOverCard";
export { BackgroundTasks } from "./BackgroundTasks";
export { TelemetryPills } from "./TelemetryPills";
export { HideCardButton } from "./HideCardButton";
export { ShowHiddenCardsButton } from "./ShowHiddenCardsButton";
export { HandoffDialog, HandoffHost, providerName } from "./HandoffDialog";
export { planCardVisible } from "./cards";
export { goalStatusDisplay, summarizeGoal, createGoalPrompt } from "./goal";
export { groupModelsByPrice, isFreeModel, buildHandoffPrompt } from "./handoff";
