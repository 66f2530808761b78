// The window sequences of the floating call bubble and of bringing the window
// to the front. Each is a fixed order of window steps; a refused step does
// not stop the ones after it.
import type { Geometry } from './window-geometry';
import type { WindowCommands } from './desktop-bridge-window';

export interface BubbleBridge {
  bringToFront(): Promise<boolean>;
  enterBubble(geometry?: Geometry | null, w?: number, h?: number): Promise<boolean>;
  exitBubble(geometry?: Geometry | null, w?: number, h?: number): Promise<boolean>;
  exitBubbleToMinimized(geometry?: Geometry | null, w?: number, h?: number): Promise<boolean>;
  resetWindowChromeNonBubble(): Promise<boolean>;
}

const FRONT_PULSE_MS = 1200;

export function createBubbleBridge(cmds: WindowCommands): BubbleBridge {
  const { run, steps } = cmds;
  return {
    async bringToFront() {
      if (!cmds.host) return false;
      if ((await cmds.query('is_minimized')) === true) await run('unminimize');
      const ok = await steps(() => run('show'), () => run('set_focus'));
      if (await run('set_always_on_top', { value: true })) {
        setTimeout(() => void run('set_always_on_top', { value: false }), FRONT_PULSE_MS);
      }
      // Hosts that do not grant the attention request refuse it; the window is in front anyway.
      await run('request_user_attention', { value: 'Critical' });
      return ok;
    },

    enterBubble(g, w = 344, h = 188) {
      return steps(
        () => run('unminimize'),
        () => run('show'),
        () => run('set_resizable', { value: true }),
        cmds.clearMinSize,
        () => cmds.applyGeometryOrSize(g, w, h),
        () => run('set_always_on_top', { value: true }),
        () => run('set_skip_taskbar', { value: true }),
        () => run('set_resizable', { value: false }),
        () => run('set_focus'),
      );
    },

    exitBubble(g, w = 1180, h = 820) {
      return steps(
        () => run('set_resizable', { value: true }),
        cmds.restoreMinSize,
        () => run('set_skip_taskbar', { value: false }),
        () => run('set_always_on_top', { value: false }),
        () => cmds.applyGeometryOrSize(g, w, h),
      );
    },

    exitBubbleToMinimized(g, w = 1180, h = 820) {
      return steps(
        () => run('set_resizable', { value: true }),
        cmds.restoreMinSize,
        () => cmds.applyGeometryOrSize(g, w, h),
        () => run('set_skip_taskbar', { value: false }),
        () => run('set_always_on_top', { value: false }),
        () => run('minimize'),
      );
    },

    resetWindowChromeNonBubble() {
      return steps(
        () => run('set_resizable', { value: true }),
        cmds.restoreMinSize,
        () => run('set_decorations', { value: false }),
        () => run('set_always_on_top', { value: false }),
        () => run('set_skip_taskbar', { value: false }),
      );
    },
  };
}
