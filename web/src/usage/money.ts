// Amounts kept apart by currency. Credits and dollars are never added together: a sum is a list
// of one amount per currency, in the order the currencies were first seen.

import { formatMoney } from "../catalog/catalog";

export interface Amount {
  currency: string;
  amount: number;
}

export type Amounts = Amount[];

/** The currency code of a price; a price that names none is in US dollars. */
export function currencyOf(currency: string | null | undefined): string {
  return currency ? currency : "USD";
}

/** Adds an amount in place to its currency's entry. */
export function addAmount(amounts: Amounts, currency: string | null | undefined, amount: number): void {
  const code = currencyOf(currency);
  const entry = amounts.find((a) => a.currency === code);
  if (entry) entry.amount += amount;
  else amounts.push({ currency: code, amount });
}

/** The amount in one currency, 0 when there is none. */
export function amountIn(amounts: Amounts, currency: string): number {
  return amounts.find((a) => a.currency === currency)?.amount ?? 0;
}

/** Every amount above 0 by `format`, joined by " + "; when there is none, the zero of the first
 * currency, or of `fallback` when there is no amount at all. */
export function formatAmounts(
  amounts: Amounts,
  format: (amount: number, currency: string) => string = formatMoney,
  fallback = "USD",
): string {
  const shown = amounts.filter((a) => a.amount !== 0);
  if (shown.length === 0) return format(0, amounts[0]?.currency ?? fallback);
  return shown.map((a) => format(a.amount, a.currency)).join(" + ");
}

/** Whether any amount is above 0. */
export function anyAbove0(amounts: Amounts): boolean {
  return amounts.some((a) => a.amount > 0);
}
