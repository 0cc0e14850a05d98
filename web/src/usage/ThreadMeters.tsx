import { ContextRing } from "./ContextRing";
import { SpeedMeter } from "./SpeedMeter";
import { ThreadCostButton } from "./ThreadCostButton";

/** The composer toolbar's meters of an existing thread: speed, cost, context. */
export function ThreadMeters({ sessionId }: { sessionId: string }) {
  return (
    <div className="flex items-center gap-0.5">
      <SpeedMeter sessionId={sessionId} />
      <ThreadCostButton sessionId={sessionId} />
      <ContextRing sessionId={sessionId} />
    </div>
  );
}
