import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { tasksApi, tasksModule } from '.';

describe('tasks descriptor', () => {
  afterEach(() => vi.restoreAllMocks());

  it('puts the overdue count on the "task" entry, asks again on a task event and forgets it at sign-out', async () => {
    const past = Date.now() - 60_000;
    const tasks = vi
      .spyOn(tasksApi, 'tasks')
      .mockResolvedValueOnce({ tasks: [{ list: 'privat', uid: '1', dueMs: past }] })
      .mockResolvedValueOnce({ tasks: [{ list: 'privat', uid: '1', dueMs: past }, { list: 'privat', uid: '2', dueMs: past }] });
    const runtime = tasksModule.start!({} as ModuleContext);
    const badge = runtime.badges!.task!;
    await vi.waitFor(() => expect(badge.get()).toBe(1));
    expect(tasks).toHaveBeenCalledWith(null, 'open');
    expect(runtime.available!.get()).toBe(true);
    runtime.live!.task!({ type: 'task.created' });
    await vi.waitFor(() => expect(badge.get()).toBe(2));
    runtime.stop!();
    expect(badge.get()).toBeNull();
    expect(runtime.available!.get()).toBeUndefined();
  });
});
