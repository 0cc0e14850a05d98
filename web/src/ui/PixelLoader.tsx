import { classNames } from "./classNames";

/** Delay of one square: a wave from the middle of the left edge running right. */
export function pixelDelayMs(row: number, column: number): number {
  return (column + Math.abs(row - 1)) * 90;
}

const cells = Array.from({ length: 9 }, (_, index) => ({ row: Math.floor(index / 3), column: index % 3 }));

export function PixelLoader({ className }: { className?: string }) {
  return (
    <span aria-hidden className={classNames("pixel-loader inline-grid grid-cols-[repeat(3,4px)] gap-[1.5px]", className)}>
      {cells.map(({ row, column }) => (
        <span
          key={`${row}-${column}`}
          className="size-1 rounded-[1px] bg-current"
          style={{ animationDelay: `${pixelDelayMs(row, column)}ms` }}
        />
      ))}
    </span>
  );
}
