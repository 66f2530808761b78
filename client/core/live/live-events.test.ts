import { describe, expect, it, vi } from 'vitest';
import { LiveEventHub, redispatchToPage } from './live-events';

describe('live event hub', () => {
  it('routes each type to its handlers, "task.*" to the task handlers, and survives a failing handler', () => {
    const warn = vi.fn();
    const hub = new LiveEventHub({ warn });
    const delta = vi.fn();
    const tasks = vi.fn();
    hub.on('presence.delta', () => {
      throw new Error('boom');
    });
    hub.on('presence.delta', delta);
    const off = hub.onTask(tasks);
    hub.dispatch({ type: 'presence.delta', ext: '201', state: 'busy' });
    hub.dispatch({ type: 'task.created', uid: 'u1' });
    hub.dispatch({ type: 'unknown.thing' });
    hub.dispatch({ nope: true });
    off();
    hub.dispatch({ type: 'task.done' });
    expect(delta).toHaveBeenCalledWith({ type: 'presence.delta', ext: '201', state: 'busy' });
    expect(tasks.mock.calls).toEqual([[{ type: 'task.created', uid: 'u1' }]]);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('re-dispatches chat and task events as page events', () => {
    const hub = new LiveEventHub();
    const page = new EventTarget();
    const seen: [string, unknown][] = [];
    page.addEventListener('orvo:chat', (e) => seen.push(['orvo:chat', (e as CustomEvent).detail]));
    page.addEventListener('orvo:task', (e) => seen.push(['orvo:task', (e as CustomEvent).detail]));
    const stop = redispatchToPage(hub, page);
    for (const type of ['chat.message', 'chat.read', 'chat.reaction', 'chat.poll', 'task.updated', 'chat.typing', 'call.ended']) hub.dispatch({ type });
    stop();
    hub.dispatch({ type: 'chat.message' });
    expect(seen).toEqual([
      ['orvo:chat', { type: 'chat.message' }],
      ['orvo:chat', { type: 'chat.read' }],
      ['orvo:chat', { type: 'chat.reaction' }],
      ['orvo:chat', { type: 'chat.poll' }],
      ['orvo:task', { type: 'task.updated' }],
    ]);
  });
});
