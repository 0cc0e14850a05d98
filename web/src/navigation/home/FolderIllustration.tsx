import { m } from "framer-motion";
import { useState } from "react";
import { usePrefersReducedMotion } from "../../ui/motion";

const SCALE = 0.56;
const W = 321;
const H = 270;

type Pose = "rest" | "hover" | "open";
type PagePose = { x: number; y: number; rotate: number };

const pages: ReadonlyArray<{ poses: Record<Pose, PagePose>; delayOpen: number; delayHover: number }> = [
  { poses: { rest: { x: 40, y: -10, rotate: 10 }, hover: { x: 40, y: -30, rotate: 14 }, open: { x: 70, y: -160, rotate: 18 } }, delayOpen: 0.1, delayHover: 0.12 },
  { poses: { rest: { x: 3, y: -20, rotate: 2 }, hover: { x: 3, y: -35, rotate: -1 }, open: { x: 0, y: -180, rotate: -3 } }, delayOpen: 0.05, delayHover: 0.06 },
  { poses: { rest: { x: -40, y: -22, rotate: -5 }, hover: { x: -40, y: -44, rotate: -9 }, open: { x: -65, y: -170, rotate: -14 } }, delayOpen: 0, delayHover: 0 },
];

const flapTilt: Record<Pose, number> = { rest: 15, hover: 45, open: 55 };

function IllustrationPage() {
  return (
    <svg width={164} height={214} viewBox="0 0 164 214" aria-hidden>
      <rect x={1} y={1} width={162} height={212} rx={20} className="fill-folder-page stroke-folder-page-edge" strokeWidth={2} />
      <rect x={20} y={24} width={80} height={12} rx={6} className="fill-folder-line" />
      {[0, 1, 2, 3, 4, 5].map((row) => (
        <g key={row}>
          <rect x={20} y={56 + row * 24} width={70} height={8} rx={4} className="fill-folder-line" />
          <rect x={98} y={56 + row * 24} width={44} height={8} rx={4} className="fill-folder-line" />
        </g>
      ))}
    </svg>
  );
}

/** An open folder whose pages rise on hover and fly out when clicked. */
export function FolderIllustration({ label, onActivate }: { label: string; onActivate: () => void }) {
  const reduced = usePrefersReducedMotion();
  const [hover, setHover] = useState(false);
  const [open, setOpen] = useState(false);
  const pose: Pose = reduced ? "rest" : open ? "open" : hover ? "hover" : "rest";
  const end = () => {
    setHover(false);
    setOpen(false);
  };
  return (
    <button
      type="button"
      aria-label={label}
      onPointerEnter={() => setHover(true)}
      onPointerLeave={end}
      onFocus={() => setHover(true)}
      onBlur={end}
      onClick={() => {
        setOpen(true);
        onActivate();
      }}
      className="relative rounded-3xl outline-offset-8 focus-visible:outline-2 focus-visible:outline-accent"
      style={{ width: W * SCALE, height: H * SCALE, perspective: 800 * SCALE }}
    >
      <div className="absolute top-1/2 left-1/2" style={{ width: W, height: H, transform: `translate(-50%, -50%) scale(${SCALE})` }}>
        <div className="absolute inset-0 rounded-[25px] bg-folder-back shadow-[inset_0_0_40px_var(--folder-page)]" />
        {pages.map((page, i) => {
          const target = page.poses[pose];
          const delay = pose === "open" ? page.delayOpen : pose === "hover" ? page.delayHover : 0;
          return (
            <m.div
              key={i}
              className="absolute bottom-4 left-1/2 -ml-[82px]"
              initial={false}
              animate={target}
              transition={{ type: "spring", stiffness: 120, damping: 13, delay }}
            >
              <IllustrationPage />
            </m.div>
          );
        })}
        <m.div
          className="absolute bottom-0 left-0"
          style={{ width: W, height: 241, transformOrigin: "50% 100%" }}
          initial={false}
          animate={{ rotateX: -flapTilt[pose] }}
          transition={{ type: "spring", stiffness: 120, damping: 14 }}
        >
          <svg width={W} height={241} viewBox="0 0 321 241" aria-hidden>
            <path
              d="M25 20 H110 Q122 20 128 32 L134 44 H296 Q321 44 321 69 V216 Q321 241 296 241 H25 Q0 241 0 216 V45 Q0 20 25 20 Z"
              className="fill-folder-flap stroke-folder-edge"
              strokeWidth={2}
            />
          </svg>
        </m.div>
      </div>
    </button>
  );
}
