import { RefreshCw, Search } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { dirName } from "../thread/links/fileLinks";
import { Button, IconButton, Spinner, Tooltip } from "../ui";
import { FileTreeLevel } from "./FileTreeLevel";
import { fileIcon } from "./fileIcon";
import { useFilesController } from "./ops";
import type { SearchHit } from "./types";

export const SEARCH_DELAY_MS = 160;

/** The answer of the search for `query`. */
type Hits = { query: string } & ({ status: "hits"; files: SearchHit[] } | { status: "failed"; message: string });

/** The search field and the project's tree, or the search's hits while there is a query. */
export function FileTree({ sessionId, root }: { sessionId: string; root: string }) {
  const controller = useFilesController();
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<Hits | null>(null);
  const [searching, setSearching] = useState(false);
  const [refresh, setRefresh] = useState(0);
  const [again, setAgain] = useState(0);
  const ticket = useRef(0);
  const trimmed = query.trim();
  const latest = useRef({ root, query: trimmed });
  latest.current = { root, query: trimmed };

  useEffect(() => {
    const mine = ++ticket.current;
    if (trimmed === "") {
      setHits(null);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = setTimeout(() => {
      void controller.searchFiles(root, trimmed).then((r) => {
        if (ticket.current !== mine) return;
        setHits(r.ok ? { query: trimmed, status: "hits", files: r.value } : { query: trimmed, status: "failed", message: r.message });
        setSearching(false);
      });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [controller, root, trimmed, again]);

  // Enter opens the first hit of the query in the field: while that query's search still waits,
  // it asks at once and opens the answer's first hit, unless the query or the root moved on.
  const openFirst = () => {
    if (trimmed === "") return;
    if (hits?.query === trimmed) {
      if (hits.status === "hits" && hits.files[0]) controller.openFile(sessionId, hits.files[0].path);
      return;
    }
    const asked = { root, query: trimmed };
    void controller.searchFiles(root, trimmed).then((r) => {
      const now = latest.current;
      if (now.root !== asked.root || now.query !== asked.query) return;
      if (r.ok && r.value[0]) controller.openFile(sessionId, r.value[0].path);
    });
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex shrink-0 items-center gap-1 border-b border-line px-2 py-1.5">
        <label className="flex min-w-0 flex-1 items-center gap-1.5 rounded-md bg-sunken px-2 py-1">
          {searching ? <Spinner size={12} label="Searching" /> : <Search size={12} aria-hidden className="shrink-0 text-muted" />}
          <input
            type="search"
            aria-label="Find a file"
            placeholder="Find a file"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") setQuery("");
              else if (e.key === "Enter") openFirst();
            }}
            className="min-w-0 flex-1 bg-transparent text-[13px] text-fg outline-none placeholder:text-subtle"
          />
        </label>
        <Tooltip label="Refresh">
          <IconButton label="Refresh files" size="xs" onClick={() => setRefresh((n) => n + 1)}>
            <RefreshCw size={13} aria-hidden />
          </IconButton>
        </Tooltip>
      </div>
      <div className="min-h-0 flex-1 overflow-auto py-1">
        {trimmed !== "" && hits !== null ? (
          hits.status === "failed" ? (
            <div role="alert" className="flex flex-col items-start gap-1 px-3 py-2 text-xs text-danger-text">
              <span>Could not search the files: {hits.message}</span>
              <Button variant="ghost" size="sm" className="h-6 px-2 text-xs" onClick={() => setAgain((n) => n + 1)}>
                Try again
              </Button>
            </div>
          ) : hits.files.length === 0 ? (
            !searching && <p className="px-3 py-2 text-xs text-muted">No files match.</p>
          ) : (
            <ul aria-label="Matching files">
              {hits.files.map((hit) => (
                <li key={hit.path}>
                  <button
                    type="button"
                    onClick={() => controller.openFile(sessionId, hit.path)}
                    className="flex h-7 w-full items-center gap-1.5 px-3 text-left text-[13px] hover:bg-hover"
                  >
                    {fileIcon(hit.name)}
                    <span className="shrink-0 text-fg">{hit.name}</span>
                    <span className="min-w-0 truncate text-[11px] text-subtle">{dirName(hit.path)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )
        ) : (
          <div role="tree" aria-label="Project files">
            <FileTreeLevel sessionId={sessionId} root={root} folder="" depth={0} refresh={refresh} />
          </div>
        )}
      </div>
    </div>
  );
}
