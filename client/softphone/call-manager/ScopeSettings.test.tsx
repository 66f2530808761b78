import { fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { setTweak, tweaks } from '../../core/shell-state';
import { ScopeSettings } from './ScopeSettings';

afterEach(() => {
  setTweak('callScope', 'team');
  setTweak('doorcamAutoBig', false);
});

describe('the call manager\'s settings section', () => {
  it('sets the scope and the door-camera switch in the stored tweaks and shows the chosen scope\'s hint', () => {
    render(<ScopeSettings />);
    screen.getByRole('heading', { name: 'Call Manager' });
    const pressed = () => screen.getAllByRole('button').filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.textContent);
    expect(pressed()).toEqual(['Meine + übernehmbare']);
    screen.getByText('Zusätzlich Rufgruppen-Anrufe, die bei mir nicht selbst klingeln — die kannst du heranholen.');

    fireEvent.click(screen.getByRole('button', { name: 'Alles im Haus' }));
    expect(pressed()).toEqual(['Alles im Haus']);
    screen.getByText('Jedes laufende und klingelnde Gespräch im Unternehmen (Zentralen-Blick).');

    fireEvent.click(screen.getByRole('checkbox', { name: 'Bei Türanruf sofort großes Videobild zeigen' }));
    expect(JSON.parse(localStorage.getItem('tavrin:tweaks')!)).toMatchObject({ callScope: 'all', doorcamAutoBig: true });
    expect(tweaks.get()).toMatchObject({ callScope: 'all', doorcamAutoBig: true });
  });
});
