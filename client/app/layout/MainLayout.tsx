// The three layouts of the main screen, chosen by the window's view mode:
// full (rail, extension panel, centre pane, right column), compact (tab row
// under the reachability bar) and mobile (top bar with chips and status pill,
// bottom tab bar with "Mehr"). The parts are made by the main screen; this
// only places them inside the screen's root. Slots that nothing fills yet take no room.
import type { ComponentChildren, JSX } from 'preact';
import { useState } from 'preact/hooks';
import type { ViewMode } from '../../core/shell-settings';
import { FrameTools, type ToolActions } from '../frame/FrameTools';
import { ModuleRail, type Badges } from '../frame/ModuleRail';
import type { NavItem } from '../frame/navigation';
import { MobileTabBar, TabRow, type Tab } from '../frame/TabBars';
import { FRAME_TEXTS as T } from '../texts';

/** What later parts put into the frame. */
export interface FrameSlots {
  /** Full layout: the column left of the centre pane; mobile: "Team & Besetztlampen" in "Mehr". */
  extensionPanel?: ComponentChildren;
  /** Full layout: the column right of the centre pane (reachability tiles). */
  rightColumn?: ComponentChildren;
  /** Compact layout: the bar above the tab row. */
  reachabilityBar?: ComponentChildren;
  /** Mobile layout: the chips in the top bar. */
  reachabilityChips?: ComponentChildren;
  /** Mobile layout: the sheet behind "Erreichbarkeit & Umleitungen" in "Mehr". */
  reachabilitySheet?: ComponentChildren;
  /** Full and mobile top bar: the own status. */
  statusPill?: ComponentChildren;
  /** Full top bar: the dial field with its switches. */
  dialField?: ComponentChildren;
  /** Full top bar, beside the account: the outgoing line. */
  lineSelect?: ComponentChildren;
  /** Full and compact top bar: the call manager's head. */
  callHead?: ComponentChildren;
  /** Full and compact layout: the open call manager, over the pane below the top bar. */
  callPanel?: ComponentChildren;
  /** Mobile layout: the call screen, over everything while a call rings or runs. */
  callScreen?: ComponentChildren;
}

export interface MainLayoutProps {
  viewMode: ViewMode;
  /** Props that make the top bar the window's drag region. */
  topBarProps: JSX.HTMLAttributes<HTMLElement> & Record<string, unknown>;
  /** Name, extension and phone mark. */
  user: ComponentChildren;
  windowButtons?: ComponentChildren;
  banners: ComponentChildren;
  slots: FrameSlots;
  tools: ToolActions;
  rail: readonly NavItem[];
  tabs: readonly Tab[];
  more: readonly Tab[];
  badges: Badges;
  selected: string;
  onSelect(id: string): void;
  onMoveRail(id: string, to: number): void;
  /** The centre pane. */
  children: ComponentChildren;
  /** Anything over the layout (dialogs, sheets). */
  overlays?: ComponentChildren;
}

type Sheet = 'reach' | 'team';

export function MainLayout(p: MainLayoutProps) {
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const mode = p.viewMode;
  const topBar = (
    <header class="topbar" data-layout={mode} {...p.topBarProps}>
      <span class="topbar-mark" aria-hidden="true">
        {T.mark}
      </span>
      <span class="topbar-user">{p.user}</span>
      {mode === 'full' && p.slots.lineSelect ? <span class="topbar-line">{p.slots.lineSelect}</span> : null}
      {mode === 'full' && p.slots.dialField ? <span class="topbar-dial">{p.slots.dialField}</span> : null}
      {mode === 'mobile' && p.slots.reachabilityChips ? <span class="topbar-chips">{p.slots.reachabilityChips}</span> : null}
      {mode !== 'compact' && p.slots.statusPill ? <span class="topbar-status">{p.slots.statusPill}</span> : null}
      {mode !== 'mobile' && p.slots.callHead ? <span class="topbar-calls">{p.slots.callHead}</span> : null}
      {mode === 'compact' ? (
        <span class="topbar-actions">
          <FrameTools tools={p.tools} place="topbar" />
        </span>
      ) : null}
      {p.windowButtons}
    </header>
  );
  const centre = <main class="main-frame">{p.children}</main>;
  const callPanel = p.slots.callPanel ? <div class="frame-calls">{p.slots.callPanel}</div> : null;

  if (mode === 'full') {
    return (
      <>
        {topBar}
        {p.banners}
        <div class="main-body">
          <ModuleRail items={p.rail} selected={p.selected} badges={p.badges} onSelect={p.onSelect} onMove={p.onMoveRail}>
            <FrameTools tools={p.tools} place="rail" />
          </ModuleRail>
          {p.slots.extensionPanel ? <aside class="frame-left">{p.slots.extensionPanel}</aside> : null}
          {centre}
          {p.slots.rightColumn ? <aside class="frame-right">{p.slots.rightColumn}</aside> : null}
          {callPanel}
        </div>
        {p.overlays}
      </>
    );
  }
  if (mode === 'compact') {
    return (
      <>
        {topBar}
        {p.banners}
        {p.slots.reachabilityBar ? <div class="reach-bar">{p.slots.reachabilityBar}</div> : null}
        <TabRow tabs={p.tabs} selected={p.selected} badges={p.badges} onSelect={p.onSelect} />
        <div class="main-body">
          {centre}
          {callPanel}
        </div>
        {p.overlays}
      </>
    );
  }
  const lead = (close: () => void) => {
    const open = (s: Sheet) => () => {
      close();
      setSheet(s);
    };
    return (
      <>
        {p.slots.reachabilitySheet ? (
          <button type="button" class="more-item" onClick={open('reach')}>
            {T.reachability}
          </button>
        ) : null}
        {p.slots.extensionPanel ? (
          <button type="button" class="more-item" onClick={open('team')}>
            {T.team}
          </button>
        ) : null}
      </>
    );
  };
  const sheetContent = sheet === 'reach' ? p.slots.reachabilitySheet : sheet === 'team' ? p.slots.extensionPanel : null;
  return (
    <>
      {topBar}
      {p.banners}
      {centre}
      <MobileTabBar
        tabs={p.tabs}
        more={p.more}
        selected={p.selected}
        badges={p.badges}
        onSelect={p.onSelect}
        moreLead={lead}
        moreTools={(close) => <FrameTools tools={p.tools} place="more" after={close} />}
      />
      {p.slots.callScreen ? <div class="mobile-call-cover">{p.slots.callScreen}</div> : null}
      {sheetContent ? (
        <div class="more-backdrop" onMouseDown={(e) => e.target === e.currentTarget && setSheet(null)}>
          <div class="mobile-sheet" role="dialog" aria-label={sheet === 'reach' ? T.reachability : T.team}>
            {sheetContent}
          </div>
        </div>
      ) : null}
      {p.overlays}
    </>
  );
}
