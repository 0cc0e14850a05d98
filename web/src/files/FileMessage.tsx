import { Button } from "../ui";

/** A centred message in the panel's body, with an optional way to try again. */
export function FileMessage({ title, detail, retry }: { title: string; detail?: string; retry?: () => void }) {
  return (
    <div role="status" className="flex h-full min-h-40 flex-col items-center justify-center gap-2 p-6 text-center">
      <p className="text-sm font-medium text-fg">{title}</p>
      {detail && <p className="max-w-sm text-xs text-muted break-words">{detail}</p>}
      {retry && (
        <Button variant="ghost" size="sm" onClick={retry}>
          Try again
        </Button>
      )}
    </div>
  );
}
