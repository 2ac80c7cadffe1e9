// Text formatters of the telephone and tax-identifier inputs, and the masked display form of
// personal values. Each takes the whole field content and returns its new content, so an input can
// pass every keystroke through it.

export type TaxIdType = "ein" | "ssn";

function digitsOf(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

// US style "(555) 123-4567", with the country code in front when more than ten digits are typed.
// From the fourth digit on the hyphen is always present, also with nothing after it yet.
export function formatPhoneNumber(text: string): string {
  const d = digitsOf(text);
  const n = d.length;
  if (n === 0) return "";
  if (n <= 3) return `(${d}`;
  if (n > 10) {
    const local = d.slice(n - 10);
    return `+${d.slice(0, n - 10)} (${local.slice(0, 3)}) ${local.slice(3, 6)}-${local.slice(6)}`;
  }
  return `(${d.slice(0, 3)}) ${d.slice(3, 6)}-${d.slice(6)}`;
}

// XX-XXXXXXX; digits beyond the ninth are dropped.
export function formatEin(text: string): string {
  const d = digitsOf(text);
  if (d.length <= 2) return d;
  return `${d.slice(0, 2)}-${d.slice(2, 9)}`;
}

// XXX-XX-XXXX; digits beyond the ninth are dropped.
export function formatSsn(text: string): string {
  const d = digitsOf(text);
  if (d.length <= 3) return d;
  if (d.length <= 5) return `${d.slice(0, 3)}-${d.slice(3)}`;
  return `${d.slice(0, 3)}-${d.slice(3, 5)}-${d.slice(5, 9)}`;
}

export function formatTaxId(type: string, text: string): string {
  return type === "ein" ? formatEin(text) : formatSsn(text);
}

// The kind of a stored identifier, from where its hyphen stands or, without one, from its length.
export function detectTaxIdType(text: string): TaxIdType {
  const compact = text.replace(/\s/g, "");
  const hyphen = compact.indexOf("-");
  if (hyphen === 2) return "ein";
  if (hyphen === 3) return "ssn";
  return digitsOf(compact).length > 9 ? "ein" : "ssn";
}

// "****" and the last `visible` digits; a text with no more digits than that is shown as it is.
export function maskDigits(text: string | null | undefined, visible = 4): string {
  if (!text) return "";
  const d = digitsOf(text);
  if (d.length <= visible) return text;
  return `****${visible > 0 ? d.slice(-visible) : ""}`;
}

// The current date in UTC as year-month-day.
export function utcDateText(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

// A number as typed into a field that held 0: "0100" is 100, "-05" is -5; "0", "0.5" and "" stay.
export function withoutLeadingZeros(text: string): string {
  return text.replace(/^(-?)0+(?=\d)/, "$1");
}
