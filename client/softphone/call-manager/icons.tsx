// The call manager's small line icons; they carry no meaning of their own
// (every button that shows one has a name), so screen readers skip them.
import type { CallScope } from '../../core/shell-settings';

const PATHS: Record<CallScope | 'phone', string> = {
  own: 'M10 10a3.2 3.2 0 1 0 0-6.4 3.2 3.2 0 0 0 0 6.4zM4 17c0-3.3 2.7-5.2 6-5.2s6 1.9 6 5.2',
  team: 'M7.5 9.5a2.8 2.8 0 1 0 0-5.6 2.8 2.8 0 0 0 0 5.6zM2.5 16.5c0-2.9 2.2-4.6 5-4.6s5 1.7 5 4.6M13.5 9.5a2.4 2.4 0 1 0 0-4.8M14.5 12c1.9.4 3 1.9 3 4.5',
  all: 'M3 17V5l7-2.5V17M10 7.5l7 2.2V17M1.5 17h17M5.5 7.5h2M5.5 10.5h2M5.5 13.5h2M12.5 11.5h2M12.5 14.5h2',
  phone:
    'M6.6 2.8 4.4 3.4C3.5 3.7 3 4.6 3.2 5.5c1.2 5.6 5.7 10.1 11.3 11.3.9.2 1.8-.3 2.1-1.2l.6-2.2-3.4-1.6-1.5 1.5c-2.2-1-4-2.8-5-5l1.5-1.5z',
};

export function Icon({ name }: { name: keyof typeof PATHS }) {
  return (
    <svg class="cm-icon" viewBox="0 0 20 20" width="18" height="18" aria-hidden="true" focusable="false">
      <path d={PATHS[name]} />
    </svg>
  );
}
