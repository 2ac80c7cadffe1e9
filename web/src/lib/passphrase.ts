// The page's passphrase rules: the first failing rule's message, the strength rating shown while
// typing, and the checklist rows. Lengths are the page's text length (UTF-16 code units).

const DIGIT = /[0-9]/;
const SYMBOL = /[^A-Za-z0-9]/;

export function validatePassphrase(passphrase: string): string | null {
  if (passphrase.length < 8) return "Passphrase must be at least 8 characters";
  if (!DIGIT.test(passphrase)) return "Passphrase must include at least one number";
  if (!SYMBOL.test(passphrase)) return "Passphrase must include at least one symbol (!@#$%^&*...)";
  return null;
}

export type StrengthLevel = 0 | 1 | 2 | 3;
export type Strength = {
  level: StrengthLevel;
  text: "" | "Weak" | "Medium" | "Strong";
  color: "" | "red" | "yellow" | "green";
};

export function passphraseScore(passphrase: string): number {
  return [
    passphrase.length >= 8,
    passphrase.length >= 12,
    /[A-Z]/.test(passphrase),
    /[a-z]/.test(passphrase),
    DIGIT.test(passphrase),
    SYMBOL.test(passphrase),
  ].filter(Boolean).length;
}

export function passphraseStrength(passphrase: string): Strength {
  if (passphrase === "") return { level: 0, text: "", color: "" };
  const score = passphraseScore(passphrase);
  if (score <= 2) return { level: 1, text: "Weak", color: "red" };
  if (score <= 4) return { level: 2, text: "Medium", color: "yellow" };
  return { level: 3, text: "Strong", color: "green" };
}

export type Requirement = { label: string; met: boolean };

export function passphraseRequirements(passphrase: string, confirmation: string): Requirement[] {
  return [
    { label: "At least 8 characters", met: passphrase.length >= 8 },
    { label: "Include a number", met: DIGIT.test(passphrase) },
    { label: "Include a symbol", met: SYMBOL.test(passphrase) },
    { label: "Passphrases match", met: passphrase !== "" && confirmation === passphrase },
  ];
}

// A new passphrase and its confirmation: the first rule that fails, then whether they match.
export function newPassphraseError(passphrase: string, confirmation: string): string | null {
  return validatePassphrase(passphrase) ?? (passphrase === confirmation ? null : "Passphrases do not match");
}
