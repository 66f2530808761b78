import { act, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { describe, expect, it } from 'vitest';
import { createStore, useStore, type ReadableStore } from '../store';
import { pure } from './pure';

describe('pure', () => {
  it('skips a parent redraw with the same props, and still follows new props and its own store', () => {
    let draws = 0;
    const Count = pure(({ label, source }: { label: string; source: ReadableStore<number> }) => {
      draws++;
      return <p>{`${label} ${useStore(source)}`}</p>;
    });
    const source = createStore(1);
    let setTick!: (n: number) => void;
    let setLabel!: (s: string) => void;
    function Parent() {
      const [tick, tickTo] = useState(0);
      const [label, labelTo] = useState('a');
      setTick = tickTo;
      setLabel = labelTo;
      return (
        <div data-tick={tick}>
          <Count label={label} source={source} />
        </div>
      );
    }
    render(<Parent />);
    expect(draws).toBe(1);
    act(() => setTick(1));
    expect(draws).toBe(1);
    act(() => setLabel('b'));
    expect(screen.getByText('b 1')).toBeTruthy();
    act(() => source.set(2));
    expect(screen.getByText('b 2')).toBeTruthy();
    expect(draws).toBe(3);
  });
});
