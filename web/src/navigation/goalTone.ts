// The tone of a thread goal's status, as the rows colour it.

export type GoalTone = "active" | "paused" | "done" | "attention" | "ended";

const tones: Readonly<Record<string, GoalTone>> = {
  active: "active",
  paused: "paused",
  complete: "done",
  blocked: "attention",
  budget_limited: "attention",
  usage_limited: "attention",
  cleared: "ended",
  cancelled: "ended",
  superseded: "ended",
  abandoned: "ended",
};

export function goalTone(status: string | null | undefined): GoalTone {
  return (status && Object.prototype.hasOwnProperty.call(tones, status) ? tones[status] : undefined) ?? "paused";
}
