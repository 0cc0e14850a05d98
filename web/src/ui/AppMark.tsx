/** The product mark: the glyph on a rounded square. */
export function AppMark({ size = 22, className }: { size?: number; className?: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden className={className}>
      <rect width="32" height="32" rx="7.5" className="fill-mark" />
      <rect x="0.5" y="0.5" width="31" height="31" rx="7" fill="none" className="stroke-mark-ring" />
      <path
        className="fill-mark-glyph"
        d="M23.68 15.25A7.8 7.8 0 1 1 17.35 8.92L16.75 12.37A4.3 4.3 0 1 0 20.23 15.85Z"
      />
      <circle className="fill-mark-glyph" cx="21.9" cy="10.7" r="1.9" />
    </svg>
  );
}
