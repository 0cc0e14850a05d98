import { useEffect, useRef, useState } from "react";
import { errorMessage } from "../../api/errors";
import type { DirectoryListing } from "../../controller/actions";

export interface ListingState {
  listing: DirectoryListing | null;
  error: string | null;
  loading: boolean;
}

/**
 * The listing of a folder, cached for the life of the view. Requests are never cancelled: each
 * reply is cached when it comes and shown only while its path is still the one asked for, so
 * replies out of order never show another folder. Failures are not cached.
 */
export function useDirectoryListing(path: string, list: (path: string) => Promise<DirectoryListing>): ListingState {
  const cache = useRef(new Map<string, DirectoryListing>());
  const current = useRef(path);
  const [result, setResult] = useState<{ path: string; listing: DirectoryListing | null; error: string | null } | null>(null);
  current.current = path;
  useEffect(() => {
    if (path === "") return;
    const cached = cache.current.get(path);
    if (cached !== undefined) {
      setResult({ path, listing: cached, error: null });
      return;
    }
    list(path).then(
      (listing) => {
        cache.current.set(path, listing);
        if (current.current === path) setResult({ path, listing, error: null });
      },
      (error: unknown) => {
        if (current.current === path) setResult({ path, listing: null, error: errorMessage(error) });
      },
    );
  }, [path, list]);
  if (path === "") return { listing: null, error: null, loading: false };
  const cached = cache.current.get(path);
  if (result?.path === path) return { listing: result.listing, error: result.error, loading: false };
  if (cached !== undefined) return { listing: cached, error: null, loading: false };
  return { listing: null, error: null, loading: true };
}
