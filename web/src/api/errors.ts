/** The error of every failed server call. `status` is 0 when the server was unreachable or timed out. */
export class VarquelError extends Error {
  readonly status: number;
  readonly kind: string | null;

  constructor(message: string, status: number, kind: string | null = null) {
    super(message);
    this.name = "VarquelError";
    this.status = status;
    this.kind = kind;
  }
}

export const UNREACHABLE_MESSAGE = "The local Varquel server is not reachable. Is it still running?";
export const TIMEOUT_MESSAGE = "The local Varquel server took too long to answer.";

export function errorKind(error: unknown): string | null {
  return error instanceof VarquelError ? error.kind : null;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}
