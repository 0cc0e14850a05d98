import { RefreshCw } from "lucide-react";
import { AppMark } from "../../ui/AppMark";
import { Button } from "../../ui/Button";
import { useStore } from "../../store/react";
import { useAppController as useController } from "../useAppController";

export function BootErrorScreen() {
  const controller = useController();
  const message = useStore((s) => s.bootError);
  return (
    <div className="flex size-full items-center justify-center overflow-y-auto bg-bg px-6">
      <div className="flex w-full max-w-[480px] flex-col items-center gap-3 text-center">
        <AppMark size={36} />
        <h1 className="mt-2 text-xl font-semibold tracking-[-0.01em] text-balance">Varquel could not reach its server</h1>
        <p className="text-sm text-muted [overflow-wrap:anywhere]">{message || "The local Varquel server did not answer."}</p>
        <Button variant="primary" className="mt-3" onClick={() => void controller.retryBoot()}>
          <RefreshCw size={14} />
          Try again
        </Button>
      </div>
    </div>
  );
}
