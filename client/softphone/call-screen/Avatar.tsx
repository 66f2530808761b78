// A person's avatar on the call cards: initials on their colour, or a neutral
// person symbol on grey when there are no initials to show.

export function Avatar({ initials, bg }: { initials: string; bg: string }) {
  const unknown = !initials || initials === '?';
  return (
    <span class={`avatar ${unknown ? 'bg-gray' : bg}`} aria-hidden="true">
      {unknown ? (
        <svg viewBox="0 0 20 20" width="20" height="20">
          <circle cx="10" cy="7" r="3.5" fill="currentColor" />
          <path d="M3.5 17.5c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6z" fill="currentColor" />
        </svg>
      ) : (
        initials
      )}
    </span>
  );
}
