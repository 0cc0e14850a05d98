import { Button, Modal } from "../ui";

/** Asks before giving Muse full access; nothing changes until the user allows it. */
export function FullAccessDialog({ open, onCancel, onAllow }: { open: boolean; onCancel: () => void; onAllow: () => void }) {
  return (
    <Modal
      open={open}
      onOpenChange={(next) => !next && onCancel()}
      title="Give Muse full access?"
      description="Every tool call, including shell commands and file writes, will run without asking you first. Use this only in a disposable environment."
    >
      <div className="mt-5 flex justify-end gap-2">
        <Button onClick={onCancel}>Keep asking</Button>
        <Button variant="danger" onClick={onAllow}>
          Allow full access
        </Button>
      </div>
    </Modal>
  );
}
