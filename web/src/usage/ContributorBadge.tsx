/** The small "contributor" mark of a model whose use is cheaper in exchange for its data. */
export function ContributorBadge() {
  return <span className="rounded bg-accent-soft px-1 text-[10px] font-medium uppercase tracking-wide text-accent-text">contributor</span>;
}
