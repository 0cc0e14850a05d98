// The links between a thread and the threads that continue it with another provider.

export interface HandoffLink {
  label: string;
  sessionId: string;
}

export function handoffLinks(sessionId: string, continuations: Readonly<Record<string, string>>): HandoffLink[] {
  const links: HandoffLink[] = [];
  const original = continuations[sessionId];
  if (original !== undefined) links.push({ label: "← Original conversation", sessionId: original });
  const continued = Object.entries(continuations).filter(([, from]) => from === sessionId);
  continued.forEach(([id], i) => {
    links.push({ label: continued.length > 1 ? `Continuation ${i + 1} →` : "Continuation →", sessionId: id });
  });
  return links;
}
