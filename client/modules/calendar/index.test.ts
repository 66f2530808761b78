import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { ModuleContext } from '../../core/frame/module-descriptor';
import { calendarApi, calendarModule } from '.';

describe('calendar descriptor', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['an answer offers it', () => Promise.resolve({ events: [] }), true],
    ['403 takes it away', () => Promise.reject(new ApiError('module_not_enabled', 403)), false],
  ])('%s, and sign-out forgets it', async (_, answer, available) => {
    vi.spyOn(calendarApi, 'calendarEvents').mockImplementation(answer);
    const runtime = calendarModule.start!({} as ModuleContext);
    await vi.waitFor(() => expect(runtime.available!.get()).toBe(available));
    runtime.stop!();
    expect(runtime.available!.get()).toBeUndefined();
  });
});
