import { describe, expect, it, vi } from 'vitest';
import type { ModuleContext, ModuleDescriptor } from '../../core/frame/module-descriptor';
import { LiveEventHub } from '../../core/live/live-events';
import { moduleGate } from '../../core/session/module-gate';
import { startModules } from './module-runtimes';
import { moduleVisible, navItems } from './navigation';

const mod = (name: string, more: Partial<ModuleDescriptor> = {}): ModuleDescriptor => ({ name, nav: [], ...more });

describe('which modules are shown', () => {
  // The entries the rail had before modules described themselves, as their modules now declare them.
  const alerts = mod('notifications', { gate: 'alerts' });
  const smart = mod('smart-home', { gate: 'smartdevices' });
  const meetings = mod('meetings', { gate: 'meetings' });
  const chat = mod('chat', { availability: 'until-refused' });
  const cams = mod('cameras', { availability: 'once-confirmed' });
  const history = mod('history');
  it.each<[string, ModuleDescriptor, string[], boolean | undefined, boolean]>([
    ['gated, enabled', alerts, ['alerts'], undefined, true],
    ['gated, not enabled', alerts, [], undefined, false],
    ['another gate enabled', smart, ['smartdevices'], undefined, true],
    ['a different module enabled', meetings, ['alerts'], undefined, false],
    ['shown until it reports', chat, [], undefined, true],
    ['reported unavailable', chat, [], false, false],
    ['reported available', chat, [], true, true],
    ['hidden until it reports', cams, [], undefined, false],
    ['confirmed', cams, [], true, true],
    ['ungated, no report', history, [], undefined, true],
  ])('%s', (_name, m, modules, available, want) => {
    expect(moduleVisible(m, moduleGate('user', modules), available)).toBe(want);
  });

  it('an operator sees every gated module with an empty list; nothing gated before the list arrives', () => {
    expect([alerts, smart, meetings].map((m) => moduleVisible(m, moduleGate('orv_operator', []), undefined))).toEqual([true, true, true]);
    expect(moduleVisible(alerts, moduleGate('orv_operator', null), undefined)).toBe(false);
  });
});

describe('navigation entries', () => {
  const history = mod('history', {
    nav: [
      { id: 'dash', label: 'Übersicht', places: { rail: 0 } },
      { id: 'hist', label: 'Anrufe', labels: { tabs: 'Verlauf', mobile: 'Verlauf' }, places: { rail: 1, tabs: 1, mobile: 2 } },
    ],
  });
  const contacts = mod('contacts', { nav: [{ id: 'cont', label: 'Kontakte', places: { rail: 7, tabs: 7, mobile: 1 } }] });
  const chat = mod('chat', { nav: [{ id: 'chat', label: 'Chat', places: { rail: 2, tabs: 2, mobile: 3 } }] });
  const dictation = mod('dictation', { nav: [{ id: 'v2c', label: 'Diktat', places: { rail: 11, more: 2 } }] });
  const all = [contacts, dictation, chat, history];
  const ids = (place: Parameters<typeof navItems>[1], visible: (m: ModuleDescriptor) => boolean = () => true) => navItems(all, place, visible).map((i) => `${i.id}:${i.label}`);

  it('each place in its own rank order, whatever the registry order, with the label for that place', () => {
    expect(ids('rail')).toEqual(['dash:Übersicht', 'hist:Anrufe', 'chat:Chat', 'cont:Kontakte', 'v2c:Diktat']);
    expect(ids('tabs')).toEqual(['hist:Verlauf', 'chat:Chat', 'cont:Kontakte']);
    expect(ids('mobile')).toEqual(['cont:Kontakte', 'hist:Verlauf', 'chat:Chat']);
    expect(ids('more')).toEqual(['v2c:Diktat']);
  });

  it('a hidden module takes all its entries with it; equal ranks keep the registry order', () => {
    expect(ids('rail', (m: ModuleDescriptor) => m.name !== 'history')).toEqual(['chat:Chat', 'cont:Kontakte', 'v2c:Diktat']);
    const a = mod('a', { nav: [{ id: 'a', label: 'A', places: { rail: 5 } }] });
    const b = mod('b', { nav: [{ id: 'b', label: 'B', places: { rail: 5 } }] });
    expect(navItems([b, a], 'rail', () => true).map((i) => i.id)).toEqual(['b', 'a']);
  });
});

describe('module runtimes', () => {
  const ctx = (modules: string[]): ModuleContext =>
    ({ gate: moduleGate('user', modules), navigate: vi.fn(), openSettings: vi.fn() }) as unknown as ModuleContext;

  it('starts what the company has, joins live handlers to the hub and takes them off again on stop', () => {
    const hub = new LiveEventHub();
    const heard: string[] = [];
    const stopped = vi.fn();
    const voicemail = mod('voicemail', {
      start: () => ({
        live: { 'voicemail.new': () => heard.push('new'), task: (e) => heard.push(e.type), reopen: () => heard.push('reopen') },
        stop: stopped,
      }),
    });
    const notStarted = vi.fn(() => ({}));
    const running = startModules([voicemail, mod('notifications', { gate: 'alerts', start: notStarted })], ctx([]), hub);
    expect([...running.runtimes.keys()]).toEqual(['voicemail']);
    expect(notStarted).not.toHaveBeenCalled();
    hub.dispatch({ type: 'voicemail.new' });
    hub.dispatch({ type: 'task.created' });
    hub.reopened();
    expect(heard).toEqual(['new', 'task.created', 'reopen']);
    running.stop();
    hub.dispatch({ type: 'voicemail.new' });
    hub.reopened();
    expect(heard).toHaveLength(3);
    expect(stopped).toHaveBeenCalledTimes(1);
  });

  it('a module that fails to start is left out; the others run', () => {
    const log = { warn: vi.fn() };
    const running = startModules(
      [mod('broken', { start: () => { throw new Error('kaputt'); } }), mod('fine', { start: () => ({}) })],
      ctx([]),
      new LiveEventHub(),
      log,
    );
    expect([...running.runtimes.keys()]).toEqual(['fine']);
    expect(log.warn).toHaveBeenCalledWith('[frame] Modul broken startet nicht', expect.any(Error));
  });
});
