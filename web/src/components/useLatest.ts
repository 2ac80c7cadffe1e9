// A ref that holds the value of the last render, for callbacks and timers that outlive the
// render they were made in. It is written once the render is committed.
import { useLayoutEffect, useRef } from "react";

export function useLatest<T>(value: T) {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
