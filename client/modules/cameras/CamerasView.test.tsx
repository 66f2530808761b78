import { act, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CameraRecord } from './api';
import { createCameraList } from './camera-list';
import { CamerasView } from './CamerasView';

const HOF: CameraRecord = { id: 1, name: 'Hof', access_token: 'tHof', has_stream: false };
const TOR: CameraRecord = { id: 2, name: 'Tor', access_token: 'tTor', has_stream: true, offline: true, linked_intercom_number: '120' };
const NAMELESS: CameraRecord = { id: 3, access_token: 'tX' };

/** A started list whose answers the test sets before each load. */
async function listOf(items: CameraRecord[]) {
  const answer = { items };
  const cameras = vi.fn(async () => ({ items: answer.items }));
  const list = createCameraList({ cameras });
  list.start();
  await act(async () => undefined);
  return { list, cameras, answer };
}

const srcOf = (img: HTMLElement) => img.getAttribute('src');

async function expectAccessible(container: Element) {
  // jsdom lays nothing out, so axe cannot compute colour contrast.
  const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' | ')}`)).toEqual([]);
}

// axe's first run in jsdom takes seconds on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

describe('CamerasView', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('says so when there is no camera', async () => {
    const { list } = await listOf([]);
    render(<CamerasView list={list} />);
    screen.getByRole('heading', { name: 'Kameras' });
    screen.getByText('0 Kameras');
    screen.getByText('Für diesen Zugang ist keine Kamera eingerichtet.');
  });

  it('shows a tile per camera in list order, staggered by 400 ms, and refreshes the list on demand', async () => {
    const { list, cameras } = await listOf([HOF, TOR, NAMELESS]);
    render(<CamerasView list={list} />);
    screen.getByText('3 Kameras');
    const tiles = screen.getAllByRole('button').filter((b) => b.classList.contains('cams-tile'));
    expect(tiles.map((t) => t.getAttribute('title'))).toEqual(['Hof', 'Tor', null]);
    const imgs = screen.getAllByRole('img');
    expect(imgs.map((i) => [i.getAttribute('alt'), srcOf(i)])).toEqual([
      ['Hof', '/api/cameras/tHof/snapshot?_t=0'],
      ['Tor', '/api/cameras/tTor/snapshot?_t=0'],
      ['Kamerabild', '/api/cameras/tX/snapshot?_t=0'],
    ]);
    expect(screen.getByText('!').getAttribute('title')).toBe('Beim letzten Check kam kein Bild');
    expect(screen.getAllByText('Lädt …')).toHaveLength(3);
    imgs.forEach((i) => fireEvent.load(i));
    expect(screen.queryByText('Lädt …')).toBeNull();
    act(() => void vi.advanceTimersByTime(12_000));
    expect(imgs.map(srcOf).map((s) => s!.slice(-4))).toEqual(['_t=1', '_t=0', '_t=0']);
    act(() => void vi.advanceTimersByTime(800));
    expect(imgs.map(srcOf).map((s) => s!.slice(-4))).toEqual(['_t=1', '_t=1', '_t=1']);

    fireEvent.error(imgs[1]!);
    screen.getByText('Zurzeit kein Bild');
    expect((imgs[1] as HTMLImageElement).hidden).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Aktualisieren' }));
    expect(cameras).toHaveBeenCalledTimes(2);
  });

  it('opens a camera with a stream live; the switch goes to single pictures; Escape returns to its tile', async () => {
    const { list } = await listOf([HOF, TOR]);
    render(<CamerasView list={list} />);
    fireEvent.click(screen.getByRole('button', { name: /Tor/ }));
    screen.getByRole('heading', { name: 'Tor' });
    const live = screen.getByRole('button', { name: 'Bewegtbild an' });
    expect([live.getAttribute('aria-pressed'), live.getAttribute('title')]).toEqual(['true', 'Auf Einzelbilder umschalten (spart Bandbreite)']);
    const streaming = screen.getByRole('img');
    expect(srcOf(streaming)).toBe('/api/cameras/tTor/stream?_t=0');
    screen.getByText('Türsprechstelle · Nebenstelle 120 · lieferte beim letzten Check kein Bild');

    fireEvent.click(live);
    // A fresh picture: the stream's element has let go of its address.
    expect(srcOf(streaming)).toBeNull();
    expect(srcOf(screen.getByRole('img'))).toBe('/api/cameras/tTor/snapshot?_t=0');
    const off = screen.getByRole('button', { name: 'Bewegtbild aus' });
    expect([off.getAttribute('aria-pressed'), off.getAttribute('title')]).toEqual(['false', 'Bewegtbild einschalten']);

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('heading', { name: 'Tor' })).toBeNull();
    expect(document.activeElement?.getAttribute('title')).toBe('Tor');
  });

  it('shows a camera without a stream as single pictures every 3 seconds, without a switch', async () => {
    const { list } = await listOf([HOF]);
    render(<CamerasView list={list} />);
    fireEvent.click(screen.getByRole('button', { name: /Hof/ }));
    expect(screen.queryByRole('button', { name: /Bewegtbild/ })).toBeNull();
    screen.getByText('Kamera');
    const img = screen.getByRole('img');
    fireEvent.load(img);
    act(() => void vi.advanceTimersByTime(3_000));
    expect(srcOf(img)).toBe('/api/cameras/tHof/snapshot?_t=1');
    fireEvent.click(screen.getByRole('button', { name: 'Alle Kameras' }));
    screen.getByText('1 Kamera');
  });

  it('keeps the open camera up to date across a refresh, and as remembered once it has left the list', async () => {
    const { list, answer } = await listOf([HOF, TOR]);
    render(<CamerasView list={list} />);
    fireEvent.click(screen.getByRole('button', { name: /Tor/ }));
    answer.items = [HOF, { ...TOR, name: 'Tor Nord', offline: false }];
    await act(() => list.refresh());
    screen.getByRole('heading', { name: 'Tor Nord' });
    screen.getByText('Türsprechstelle · Nebenstelle 120');
    answer.items = [HOF];
    await act(() => list.refresh());
    screen.getByRole('heading', { name: 'Tor' });
  });

  it('has no serious accessibility faults on the grid and the large view', async () => {
    vi.useRealTimers();
    const { list } = await listOf([HOF, TOR, NAMELESS]);
    const { container } = render(<CamerasView list={list} />);
    await expectAccessible(container);
    fireEvent.click(screen.getByRole('button', { name: /Tor/ }));
    await expectAccessible(container);
  });
});
