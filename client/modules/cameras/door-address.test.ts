import { describe, expect, it } from 'vitest';
import { deriveSnapshotUrl, streamSnapshotUrl, withCounter } from './door-address';

describe('deriveSnapshotUrl', () => {
  it.each([
    // [address, replace "/stream", expected]
    ['http://cam/stream?fps=5&x=1', true, 'http://cam/snapshot?x=1'],
    ['http://cam/stream?x=1&fps=5', true, 'http://cam/snapshot?x=1'],
    ['http://cam/stream?x=1&fps=5&y=2', true, 'http://cam/snapshot?x=1&y=2'],
    ['http://cam/stream?fps=5', true, 'http://cam/snapshot'],
    ['http://cam/stream', true, 'http://cam/snapshot'],
    ['http://cam/stream?', true, 'http://cam/snapshot'],
    ['http://cam/a?x=1&', true, 'http://cam/a?x=1'],
    ['http://cam/video.mjpg?fps=5&x=1', true, 'http://cam/video.mjpg?x=1'],
    ['http://cam/streams/1/stream?fps=2', true, 'http://cam/streams/1/snapshot'],
    ['http://cam/streaming?x=1', true, 'http://cam/streaming?x=1'],
    ['http://cam/a?fpsmax=5&x=1', true, 'http://cam/a?fpsmax=5&x=1'],
    ['http://cam/stream?fps=5&x=1', false, 'http://cam/stream?x=1'],
    ['http://cam/pic.jpg', false, 'http://cam/pic.jpg'],
  ])('%s (replace: %s) → %s', (url, replaceStream, want) => {
    expect(deriveSnapshotUrl(url, { replaceStream })).toBe(want);
  });
});

describe('picture addresses with a counter', () => {
  it.each([
    [withCounter('http://door/1.jpg', 3), 'http://door/1.jpg?_t=3'],
    [withCounter('http://door/1.jpg?user=a', 0), 'http://door/1.jpg?user=a&_t=0'],
    [streamSnapshotUrl('http://door/stream?fps=5', 7), 'http://door/snapshot?fps=5&_t=7'],
    [streamSnapshotUrl('http://door/stream', 1), 'http://door/snapshot?_t=1'],
  ])('%s', (got, want) => {
    expect(got).toBe(want);
  });
});
