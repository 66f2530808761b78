// The frame's tool buttons: feedback, theme, settings, administration and
// sign-out. The rail lists them under its entries, the compact top bar
// carries them at its end, the mobile "Mehr" list at its foot.
import { SIGN_OUT_TEXTS } from '../../core/session/texts';
import { THEME_TEXTS, type Theme } from '../../core/theme';
import { FRAME_TEXTS as T } from '../texts';
import type { ToolButton } from './module-tools';

export interface ToolActions {
  theme: Theme;
  toggleTheme(): void;
  openSettings(): void;
  signOut(): void;
  /** Only for administrators, once the administration panel is there. */
  admin?: () => void;
  /** The modules' own tools (feedback), first in the list. */
  modules?: readonly ToolButton[];
}

type Place = 'rail' | 'topbar' | 'more';

export function FrameTools({ tools, place, after }: { tools: ToolActions; place: Place; after?: () => void }) {
  const cls = place === 'rail' ? 'rail-tool' : place === 'topbar' ? 'topbar-btn' : 'more-item';
  const run = (fn: () => void) => () => {
    after?.();
    fn();
  };
  return (
    <>
      {(tools.modules ?? []).map((t) => (
        <button type="button" key={t.key} class={cls} title={t.title} disabled={t.busy} onClick={run(t.press)}>
          {t.label}
        </button>
      ))}
      {place === 'topbar' ? (
        <button type="button" class={`${cls} tool-theme`} aria-label={THEME_TEXTS.title[tools.theme]} title={THEME_TEXTS.title[tools.theme]} onClick={run(tools.toggleTheme)}>
          <span aria-hidden="true">{tools.theme === 'dark' ? '☀' : '☾'}</span>
        </button>
      ) : (
        <button type="button" class={`${cls} tool-theme`} onClick={run(tools.toggleTheme)}>
          {place === 'more' ? THEME_TEXTS.mobile[tools.theme] : THEME_TEXTS.toggle}
        </button>
      )}
      <button type="button" class={cls} onClick={run(tools.openSettings)}>
        {T.settings}
      </button>
      {tools.admin ? (
        <button type="button" class={cls} onClick={run(tools.admin)}>
          {T.admin}
        </button>
      ) : null}
      <button type="button" class={cls} onClick={run(tools.signOut)}>
        {SIGN_OUT_TEXTS.button}
      </button>
    </>
  );
}
