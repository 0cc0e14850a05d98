import type { Context } from "hono";
import type { ContentfulStatusCode } from "hono/utils/http-status";

// Every failure the API reports is an ApiError: a 4xx (or 5xx for real server faults) whose
// JSON body is { error, kind }. Throw it from any handler; the app's error handler renders it.
export class ApiError extends Error {
  readonly status: ContentfulStatusCode;
  readonly kind: string | null;
  constructor(status: ContentfulStatusCode, kind: string | null, message: string) {
    super(message);
    this.status = status;
    this.kind = kind;
  }
}

export const badRequest = (message: string, kind = "badRequest") => new ApiError(400, kind, message);
export const notFound = (message: string, kind = "notFound") => new ApiError(404, kind, message);
export const conflict = (message: string, kind = "conflict") => new ApiError(409, kind, message);

export function errorBody(message: string, kind: string | null): { error: string; kind?: string } {
  return kind === null ? { error: message } : { error: message, kind };
}

export function sendError(c: Context, err: ApiError): Response {
  return c.json(errorBody(err.message, err.kind), err.status);
}
