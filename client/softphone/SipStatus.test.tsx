import { act, cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { SipAccount } from '../core/api/session';
import { createSoftphone } from './softphone';
import { SipBanner, SipMark } from './SipStatus';
import { fakeUserAgents } from './testing/fake-user-agent';
import { useSoftphone, type SoftphoneSetup } from './use-softphone';

function Probe({ setup, sip }: { setup: SoftphoneSetup; sip: SipAccount }) {
  const { state } = useSoftphone(setup, sip);
  return state ? (
    <div>
      <SipMark state={state} />
      <SipBanner state={state} />
    </div>
  ) : null;
}

function harness(insideCompanionApp = false) {
  const uas = fakeUserAgents();
  const setup: SoftphoneSetup = {
    create: () =>
      createSoftphone({
        factory: uas.factory,
        stunServers: [],
        page: { diag: {}, log: { log() {}, warn() {} } },
      }),
    defaults: { wssUrl: '', domain: 'cfg.example' },
    insideCompanionApp,
  };
  return { uas, setup };
}

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

afterEach(cleanup);

describe('softphone on the main screen', () => {
  it('shows the start, then the registered mark without banner; leaving unregisters', async () => {
    const { uas, setup } = harness();
    const view = render(<Probe setup={setup} sip={{ username: '101', password: 'pw' }} />);
    await flush();
    expect(screen.getByRole('status').textContent).toBe('SIP: connecting');
    expect(screen.getByRole('img').getAttribute('data-sip')).toBe('wait');
    const ua = uas.last();
    expect(ua.settings.account).toMatchObject({ domain: 'cfg.example', wssUrl: 'wss://cfg.example/ws' });
    act(() => ua.registererState('Registered'));
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('img', { name: 'SIP verbunden' }).getAttribute('data-sip')).toBe('ok');
    view.unmount();
    await flush();
    expect(ua.unregisters).toBe(1);
    expect(ua.stops).toBe(1);
  });

  it('a changed password restarts the agent; an unchanged record does not', async () => {
    const { uas, setup } = harness();
    const view = render(<Probe setup={setup} sip={{ username: '101', password: 'pw' }} />);
    await flush();
    view.rerender(<Probe setup={setup} sip={{ username: '101', password: 'pw' }} />);
    await flush();
    expect(uas.agents).toHaveLength(1);
    view.rerender(<Probe setup={setup} sip={{ username: '101', password: 'pw2' }} />);
    await flush();
    expect(uas.agents).toHaveLength(2);
    expect(uas.agents[0]?.unregisters).toBe(1);
  });

  it.each([
    ['inside the companion app', true, { username: '101', password: 'pw' }, 'SIP: idle'],
    ['without a SIP user name', false, { username: '', password: 'pw' }, 'SIP: idle'],
    ['without a password', false, { username: '101', password: '' }, 'SIP: no-credentials'],
  ])('%s no WebSocket is opened', async (_, inside, sip, banner) => {
    const { uas, setup } = harness(inside);
    render(<Probe setup={setup} sip={sip} />);
    await flush();
    expect(uas.agents).toHaveLength(0);
    expect(screen.getByRole('status').textContent).toBe(banner);
  });
});
