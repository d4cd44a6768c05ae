// rpx: 750 rpx is the frame's full width.

const RPX_PATTERN = /(-?(?:\d+\.?\d*|\.\d+))rpx\b/g;

function rpxToPx(rpx, width) {
  const px = rpx * width / 750;
  if (px !== 0 && Math.abs(px) < 1) return px < 0 ? -1 : 1; // hairlines stay visible
  return Math.round(px * 1000) / 1000;
}

function convertRpx(css, width) {
  return String(css).replace(RPX_PATTERN, function (all, number) {
    return rpxToPx(Number(number), width) + 'px';
  });
}
