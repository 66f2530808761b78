// Avatars of people in every list: initials and a colour class that stays the
// same for the same person across lists and reloads.

export const AVATAR_COLOURS = ['bg-blue', 'bg-green', 'bg-orange', 'bg-purple', 'bg-pink', 'bg-teal', 'bg-indigo', 'bg-brown'] as const;

/** "?" without a name; one word gives its first two characters, several the first of the first and of the last. */
export function initialsOf(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const [first, last] = [words[0]!, words[words.length - 1]!];
  const letters = words.length === 1 ? [...first].slice(0, 2).join('') : [...first][0]! + [...last][0]!;
  return letters.toUpperCase();
}

/** A numeric key is the index itself; any other key the sum of its character codes. */
export function avatarColour(key: string | number): string {
  const n =
    typeof key === 'number' || /^-?\d+$/.test(key)
      ? Number(key)
      : [...key].reduce((sum, ch) => sum + (ch.codePointAt(0) ?? 0), 0);
  return AVATAR_COLOURS[Math.abs(Math.trunc(n)) % AVATAR_COLOURS.length]!;
}
