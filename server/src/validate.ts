import type { Context } from "hono";
import { z } from "zod";
import { ApiError } from "./errors.ts";

function describe(err: z.ZodError): string {
  const issue = err.issues[0];
  if (!issue) return "Invalid request.";
  const where = issue.path.length ? issue.path.join(".") : "body";
  return `Invalid ${where}: ${issue.message}`;
}

// Reads the JSON body and checks it against the schema. A missing or unparsable body, or one that
// does not match, is a 400 with kind "invalidBody"; an oversized body was already refused by the
// size limit with 413.
export async function body<S extends z.ZodType>(c: Context, schema: S): Promise<z.infer<S>> {
  let text: string;
  try {
    text = await c.req.text();
  } catch {
    throw new ApiError(400, "invalidBody", "The request body could not be read.");
  }
  let value: unknown;
  if (text.trim() === "") value = {};
  else {
    try {
      value = JSON.parse(text);
    } catch {
      throw new ApiError(400, "invalidJson", "The request body is not valid JSON.");
    }
  }
  const parsed = schema.safeParse(value);
  if (!parsed.success) throw new ApiError(400, "invalidBody", describe(parsed.error));
  return parsed.data;
}

// Checks the query string (single values only) against the schema: 400 with kind "invalidQuery".
export function query<S extends z.ZodType>(c: Context, schema: S): z.infer<S> {
  const parsed = schema.safeParse(c.req.query());
  if (!parsed.success) throw new ApiError(400, "invalidQuery", describe(parsed.error));
  return parsed.data;
}

// A path parameter, percent-decoded by the router; an empty one is a 400.
export function param(c: Context, name: string): string {
  const value = c.req.param(name);
  if (typeof value !== "string" || value === "") throw new ApiError(400, "invalidPath", `Missing ${name}.`);
  return value;
}

export { z };
