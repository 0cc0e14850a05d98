import { AppMark } from "../../ui/AppMark";
import { Spinner } from "../../ui/Spinner";

export function SplashScreen() {
  return (
    <div className="flex size-full flex-col items-center justify-center gap-4 bg-bg">
      <AppMark size={36} />
      <div className="flex items-center gap-2 text-sm text-muted">
        <Spinner size={12} />
        <span>Starting Ostravine</span>
      </div>
    </div>
  );
}
