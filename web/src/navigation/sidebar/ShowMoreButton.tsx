export function ShowMoreButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="ml-[30px] flex h-7 items-center rounded-md px-1.5 text-xs text-subtle hover:bg-hover hover:text-fg"
    >
      {label}
    </button>
  );
}
