// Per-turn generation speed and cost at API rates, and the live streaming rate: the thread's usage
// analytics, read here by the transcript.

export { liveStreamRate, turnCosts, turnSpeeds } from "../../usage/analytics";
export type { TurnCost, TurnSpeed } from "../../usage/analytics";
