import { render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { CallInfo } from '../call-table';
import type { CallScreenState } from './call-screen';
import { CallSurface, type CallRowActions } from './CallSurface';

const call = (id: string, user: string, name = '', more: Partial<CallInfo> = {}): CallInfo => ({
  id,
  direction: 'in',
  state: 'ringing',
  peer: { user, name },
  line: '',
  held: false,
  muted: false,
  startedAt: null,
  media: null,
  ...more,
});

const actions: CallRowActions = {
  answer: vi.fn(),
  reject: vi.fn(),
  hangup: vi.fn(),
  hold: vi.fn(),
  mute: vi.fn(),
  dtmf: vi.fn(),
  transfer: vi.fn(async () => undefined),
  connect: vi.fn(async () => undefined),
};

const RINGING: CallScreenState = {
  incoming: { name: '03023125101', company: '', initials: '03', bg: 'bg-orange', number: '03023125101' },
  active: null,
  timer: 0,
  notice: null,
  banner: null,
};

function surface(calls: CallInfo[], more: Partial<Parameters<typeof CallSurface>[0]> = {}) {
  return <CallSurface calls={calls} screen={RINGING} offline={false} onDial={vi.fn()} actions={actions} {...more} />;
}

const rows = (container: Element) => [...container.querySelectorAll<HTMLElement>('li.call-row')];

describe('the call rows', () => {
  it('each row carries what the app adds for its call, told the call and the name the row shows', () => {
    const extras = vi.fn((c: CallInfo, shown: string) => <button type="button">{`Extra ${c.id} ${shown}`}</button>);
    const { container } = render(surface([call('a', '03023125101'), call('b', '102', 'Ben Brandt', { direction: 'out', state: 'established' })], { renderCallExtras: extras }));
    const [a, b] = rows(container);
    within(a!).getByRole('button', { name: 'Extra a 03023125101' });
    within(b!).getByRole('button', { name: 'Extra b Ben Brandt' });
  });

  it('the address book names the caller before the call\'s own name; a new lookup renames row and display', () => {
    const calls = [call('a', '03023125101', 'Amt'), call('b', '0681 5550100')];
    const { container, rerender } = render(surface(calls, { callerName: () => '' }));
    expect(rows(container).map((r) => [r.querySelector('.call-row-name')?.textContent, r.querySelector('.call-row-number')?.textContent])).toEqual([
      ['Amt', '03023125101'],
      ['0681 5550100', undefined],
    ]);
    expect(container.querySelector('.call-display-name')!.textContent).toBe('03023125101');

    const known: Record<string, string> = { '03023125101': 'Erika Muster' };
    rerender(surface(calls, { callerName: (n) => known[n] ?? '' }));
    expect(rows(container).map((r) => r.querySelector('.call-row-name')?.textContent)).toEqual(['Erika Muster', '0681 5550100']);
    expect(rows(container)[0]!.querySelector('.call-row-number')!.textContent).toBe('03023125101');
    expect(container.querySelector('.call-display-name')!.textContent).toBe('Erika Muster');
    expect(container.querySelector('.call-display-number')!.textContent).toBe('03023125101');
    expect(container.querySelector('.avatar')?.textContent).toBe('EM');
    expect(screen.queryByText('Unbekannt')).toBeNull();
  });
});
