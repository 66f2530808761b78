// The tab row of the compact layout and the bottom tab bar of the mobile
// layout with its "Mehr" list. Both begin with the frame's own "Telefon".
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { FRAME_TEXTS as T } from '../texts';
import { EntryBadge, type Badges } from './ModuleRail';

export interface Tab {
  id: string;
  label: string;
}

export const PHONE_TAB: Tab = { id: 'phone', label: T.phoneTab };

interface TabsProps {
  tabs: readonly Tab[];
  selected: string;
  badges: Badges;
  onSelect(id: string): void;
}

function TabButtons({ tabs, selected, badges, onSelect }: TabsProps) {
  return (
    <>
      {tabs.map((tab) => (
        <button type="button" key={tab.id} class="tab" data-nav-id={tab.id} aria-current={tab.id === selected ? 'page' : undefined} onClick={() => onSelect(tab.id)}>
          <span class="tab-label">{tab.label}</span>
          <EntryBadge id={tab.id} badges={badges} cls="tab-badge" />
        </button>
      ))}
    </>
  );
}

export function TabRow(props: TabsProps) {
  return (
    <nav class="tab-row" aria-label={T.tabs}>
      <TabButtons {...props} />
    </nav>
  );
}

export interface MobileTabBarProps extends TabsProps {
  /** Module entries of the "Mehr" list. */
  more: readonly Tab[];
  /** Frame items of the list before the module entries (reachability sheet, team panel). */
  moreLead?(close: () => void): ComponentChildren;
  /** Tool buttons at the list's foot; they get a function that closes the list. */
  moreTools(close: () => void): ComponentChildren;
}

export function MobileTabBar({ more, moreLead, moreTools, ...props }: MobileTabBarProps) {
  const [open, setOpen] = useState(false);
  const list = useRef<HTMLDivElement>(null);
  const moreButton = useRef<HTMLButtonElement>(null);
  const close = () => setOpen(false);
  useEffect(() => {
    if (!open) return;
    // From the keyboard the list is used where it opens.
    list.current?.querySelector<HTMLElement>('button')?.focus();
    const back = moreButton.current;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      // Only when focus went down with the list, not when a dialog opened from it took it.
      const lost = !document.activeElement || document.activeElement === document.body;
      if (back?.isConnected && lost) back.focus();
    };
  }, [open]);
  const inMore = more.some((m) => m.id === props.selected);
  return (
    <>
      {open ? (
        <div class="more-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
          <div class="more-list" role="dialog" aria-label={T.more} ref={list}>
            {moreLead?.(close)}
            {more.map((m) => (
              <button
                type="button"
                key={m.id}
                class="more-item"
                data-nav-id={m.id}
                aria-current={m.id === props.selected ? 'page' : undefined}
                onClick={() => {
                  close();
                  props.onSelect(m.id);
                }}
              >
                {m.label}
              </button>
            ))}
            {moreTools(close)}
          </div>
        </div>
      ) : null}
      <nav class="tab-bar" aria-label={T.tabs}>
        <TabButtons {...props} />
        <button type="button" class="tab" ref={moreButton} aria-expanded={open} aria-current={inMore ? 'page' : undefined} onClick={() => setOpen((o) => !o)}>
          <span class="tab-label">{T.more}</span>
        </button>
      </nav>
    </>
  );
}
