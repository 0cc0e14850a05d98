// Session times are always this exact form: YYYY-MM-DDTHH:MM:SS.sssZ.
export function nowIso(): string {
  return new Date().toISOString();
}
export function isoOf(ms: number): string {
  return new Date(ms).toISOString();
}
