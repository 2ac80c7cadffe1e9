// The few outline icons of the frame and the full-window views, drawn inline.
type IconProps = { className?: string };

function Outline({ className, d }: IconProps & { d: string }) {
  return (
    <svg className={className} fill="none" viewBox="0 0 24 24" stroke="currentColor" strokeWidth={2} aria-hidden="true">
      <path strokeLinecap="round" strokeLinejoin="round" d={d} />
    </svg>
  );
}

export const LockIcon = (p: IconProps) => (
  <Outline
    {...p}
    d="M12 15v2m-6 4h12a2 2 0 002-2v-6a2 2 0 00-2-2H6a2 2 0 00-2 2v6a2 2 0 002 2zm10-10V7a4 4 0 00-8 0v4h8z"
  />
);
export const ShieldIcon = (p: IconProps) => (
  <Outline
    {...p}
    d="M9 12l2 2 4-4m5.618-4.016A11.955 11.955 0 0112 2.944a11.955 11.955 0 01-8.618 3.040A12.02 12.02 0 003 9c0 5.591 3.824 10.29 9 11.622 5.176-1.332 9-6.03 9-11.622 0-1.042-.133-2.052-.382-3.016z"
  />
);
export const CheckIcon = (p: IconProps) => <Outline {...p} d="M5 13l4 4L19 7" />;
export const CrossIcon = (p: IconProps) => <Outline {...p} d="M6 18L18 6M6 6l12 12" />;
export const CheckCircleIcon = (p: IconProps) => <Outline {...p} d="M9 12l2 2 4-4m6 2a9 9 0 11-18 0 9 9 0 0118 0z" />;
export const CopyIcon = (p: IconProps) => (
  <Outline
    {...p}
    d="M8 16H6a2 2 0 01-2-2V6a2 2 0 012-2h8a2 2 0 012 2v2m-6 12h8a2 2 0 002-2v-8a2 2 0 00-2-2h-8a2 2 0 00-2 2v8a2 2 0 002 2z"
  />
);
