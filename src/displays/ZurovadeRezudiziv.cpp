/*
 * Draws an animated scene from four SVG texts built into the program: a sky, a landscape below the
 * middle of the view, stars above it and an emblem across the line between, with a grid of red
 * lines over the landscape. The texts are parsed into drawables when signing in begins or at the
 * first paint. Each timer tick advances the phases, stores the stars' opacity and transform and
 * asks for a repaint; painting only reads that state. Signing in adds the motion of the grid and
 * the turning of the stars. All four layers must exist before anything is drawn.
 */
#include "displays/ZurovadeRezudiziv.h"

#include <juce_dsp/maths/juce_FastMathApproximations.h>

namespace
{
constexpr float GRID_STEP = 0.05f;
// Growing ticks before the grid phase falls back to 1. With the step above, the phase climbs from
// 1 to 1.25, and a whole cycle takes six ticks, since the fall itself uses one.
constexpr int GRID_TICKS_PER_CYCLE = 5;
// Radians added per tick to the phase that drives both the stars' opacity and their rotation. The
// rotation uses half of it, 0.015 radians or about 0.86 degrees a tick, so a full turn takes about
// 419 ticks.
constexpr float PULSE_STEP = 0.03f;
// The dimmest the stars get: with 0 they would vanish whenever the sine comes near zero.
constexpr float MIN_STARS_OPACITY = 0.2f;
constexpr float MAX_STARS_OPACITY = 1.0f;
// Pixels by which each gap between grid lines exceeds the one before, at phase 1: the gaps are
// 1.5, 3, 4.5, 6 and so on, which makes the lines spread out towards the bottom like a floor seen
// in perspective.
constexpr float GRID_SPACING = 1.5f;
// The emblem keeps this size in pixels whatever the view's size, unlike the sky and the landscape,
// which stretch with it.
constexpr int EMBLEM_WIDTH = 288;
constexpr int EMBLEM_HEIGHT = 207;
// Rows of the emblem above the middle line. The remaining 207 - 187 = 20 rows hang below it, so
// the emblem covers the horizon where they cross.
constexpr int EMBLEM_RISE = 187;

// The sky: one rectangle filled with a radial gradient centred low in the canvas, at 85 % of its
// height, from orange through magenta and violet to near black. The fill finds the gradient by its
// id, so the two names must stay equal.
const char BACKGROUND_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 784 468" width="784" height="468">
<defs>
<radialGradient id="sky" cx="50%" cy="85%" r="80%">
<stop offset="0" stop-color="#ff7a3d"/>
<stop offset="0.35" stop-color="#a0286e"/>
<stop offset="0.7" stop-color="#2a1050"/>
<stop offset="1" stop-color="#07061a"/>
</radialGradient>
</defs>
<rect x="0" y="0" width="784" height="468" fill="url(#sky)"/>
<!--                                                                                                                                                                                                         -->
</svg>)svg";
// The text must be exactly 615 characters, not counting the terminating null that sizeof includes.
// A change to the drawing that alters its length has to be balanced in the blank comment before
// the closing tag, or this number changed with it; otherwise the build stops here. The other three
// texts have the same kind of check, and a line break inside a raw string counts as one character.
static_assert (sizeof (BACKGROUND_SVG) - 1 == 615);

// The ground: a dark rectangle, then four ridges, each a polygon closed along the bottom edge at
// 468. SVG paints in document order, so a ridge further down the text covers those before it; the
// lower ridges come later and thus look nearer. Twelve columns of 60 % opacity come last and let
// the ridges show through.
const char LANDSCAPE_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 784 468" width="784" height="468">
<rect x="0" y="0" width="784" height="468" fill="#12061f"/>
<polygon fill="#2b0f3a" points="0,468 0,101 45,34 88,87 119,41 158,63 187,34 211,67 238,62 262,107 304,82 338,109 372,102 416,73 438,46 468,108 515,57 563,78 591,66 622,82 653,48 693,79 724,35 759,87 784,80 784,468"/>
<polygon fill="#3a1248" points="0,468 0,148 48,127 78,181 112,173 133,193 163,147 184,152 206,182 235,193 269,138 290,131 325,130 372,150 399,185 444,137 481,190 509,142 539,139 560,190 589,161 631,154 658,176 703,136 731,182 775,188 784,160 784,468"/>
<polygon fill="#22092f" points="0,468 0,289 21,227 47,216 67,250 93,211 140,263 163,249 209,234 236,245 274,265 318,290 354,211 389,271 421,277 460,210 490,252 525,218 550,255 570,229 595,224 631,238 663,287 694,280 720,225 758,236 784,240 784,468"/>
<polygon fill="#180624" points="0,468 0,322 21,312 64,353 103,339 146,377 188,335 229,306 273,372 297,367 330,375 353,376 383,302 425,312 465,340 512,335 555,379 593,375 629,356 670,366 696,345 743,331 765,371 784,320 784,468"/>
<rect x="0" y="300" width="30" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="66" y="320" width="36" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="132" y="340" width="42" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="198" y="300" width="48" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="264" y="320" width="30" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="330" y="340" width="36" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="396" y="300" width="42" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="462" y="320" width="48" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="528" y="340" width="30" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="594" y="300" width="36" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="660" y="320" width="42" height="168" fill="#0d0416" opacity="0.6"/>
<rect x="726" y="340" width="48" height="168" fill="#0d0416" opacity="0.6"/>
<!--                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                              -->
</svg>)svg";
static_assert (sizeof (LANDSCAPE_SVG) - 1 == 5344);

// The stars: ten-point polygons in one group that gives them their fill, so recolouring needs one
// change. There is no background rectangle, which lets the sky show between them and also means
// that the drawable's bounds span the stars alone, not the whole canvas. The timer callback takes
// its rotation centre and the width for its scaling from those bounds, so moving an outermost star
// changes both.
const char STARS_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 784 468" width="784" height="468">
<g fill="#fff6e0">
<polygon points="607.3,111.2 607.7,112.6 609.1,112.6 608.0,113.4 608.4,114.8 607.3,114.0 606.1,114.8 606.5,113.4 605.4,112.6 606.8,112.6"/>
<polygon points="488.2,68.3 489.3,71.4 492.5,71.4 489.9,73.4 490.8,76.4 488.2,74.6 485.6,76.4 486.5,73.4 484.0,71.4 487.2,71.4"/>
<polygon points="529.6,337.2 530.4,339.3 532.6,339.4 530.8,340.7 531.5,342.9 529.6,341.6 527.8,342.9 528.4,340.7 526.6,339.4 528.9,339.3"/>
<polygon points="684.7,392.7 685.5,394.8 687.7,394.9 685.9,396.2 686.6,398.4 684.7,397.1 682.9,398.4 683.5,396.2 681.7,394.9 684.0,394.8"/>
<polygon points="115.1,305.4 116.2,308.4 119.4,308.5 116.9,310.4 117.8,313.5 115.1,311.7 112.5,313.5 113.4,310.4 110.9,308.5 114.1,308.4"/>
<polygon points="194.1,323.5 194.5,324.8 195.8,324.8 194.8,325.6 195.2,326.8 194.1,326.1 193.0,326.8 193.4,325.6 192.3,324.8 193.7,324.8"/>
<polygon points="643.5,248.0 644.2,250.2 646.5,250.2 644.7,251.6 645.4,253.8 643.5,252.5 641.6,253.8 642.3,251.6 640.5,250.2 642.7,250.2"/>
<polygon points="457.7,242.6 458.5,245.0 461.0,245.0 459.0,246.6 459.8,248.9 457.7,247.5 455.7,248.9 456.4,246.6 454.4,245.0 456.9,245.0"/>
<polygon points="481.8,134.8 482.7,137.6 485.7,137.7 483.3,139.4 484.2,142.3 481.8,140.6 479.4,142.3 480.2,139.4 477.9,137.7 480.8,137.6"/>
<polygon points="102.3,343.3 102.9,345.2 104.9,345.2 103.3,346.4 103.9,348.3 102.3,347.2 100.7,348.3 101.2,346.4 99.6,345.2 101.6,345.2"/>
<polygon points="83.7,128.7 84.4,130.7 86.5,130.8 84.8,132.1 85.4,134.1 83.7,132.9 81.9,134.1 82.5,132.1 80.8,130.8 83.0,130.7"/>
<polygon points="109.7,287.6 110.7,290.6 113.9,290.6 111.4,292.5 112.3,295.5 109.7,293.7 107.2,295.5 108.1,292.5 105.6,290.6 108.7,290.6"/>
<polygon points="561.2,254.9 562.0,257.1 564.4,257.1 562.5,258.5 563.2,260.8 561.2,259.5 559.3,260.8 560.0,258.5 558.1,257.1 560.5,257.1"/>
<polygon points="382.5,352.0 383.4,354.5 386.0,354.5 383.9,356.1 384.7,358.6 382.5,357.1 380.4,358.6 381.2,356.1 379.1,354.5 381.7,354.5"/>
<polygon points="399.2,343.8 400.0,346.2 402.5,346.2 400.5,347.7 401.2,350.1 399.2,348.7 397.2,350.1 397.9,347.7 395.9,346.2 398.4,346.2"/>
<polygon points="62.3,68.4 63.0,70.2 64.9,70.2 63.4,71.4 63.9,73.2 62.3,72.1 60.8,73.2 61.3,71.4 59.8,70.2 61.7,70.2"/>
<polygon points="248.4,319.1 249.1,321.1 251.2,321.1 249.6,322.4 250.2,324.4 248.4,323.2 246.7,324.4 247.3,322.4 245.7,321.1 247.8,321.1"/>
<polygon points="533.7,328.4 534.8,331.3 537.9,331.4 535.4,333.2 536.3,336.2 533.7,334.5 531.2,336.2 532.1,333.2 529.6,331.4 532.7,331.3"/>
<polygon points="419.2,122.3 420.3,125.3 423.4,125.4 420.9,127.3 421.8,130.4 419.2,128.6 416.6,130.4 417.5,127.3 415.0,125.4 418.2,125.3"/>
<polygon points="262.8,346.1 263.4,347.6 265.0,347.7 263.7,348.6 264.1,350.1 262.8,349.2 261.5,350.1 262.0,348.6 260.7,347.7 262.3,347.6"/>
<polygon points="314.5,294.1 315.5,296.9 318.5,297.0 316.1,298.8 317.0,301.8 314.5,300.0 312.0,301.8 312.8,298.8 310.4,297.0 313.5,296.9"/>
<polygon points="735.7,443.2 736.5,445.3 738.6,445.3 736.9,446.6 737.5,448.7 735.7,447.5 734.0,448.7 734.6,446.6 732.9,445.3 735.0,445.3"/>
<polygon points="580.2,344.4 580.9,346.5 583.1,346.5 581.4,347.8 582.0,349.9 580.2,348.7 578.4,349.9 579.0,347.8 577.3,346.5 579.5,346.5"/>
<polygon points="578.9,178.2 579.6,180.2 581.6,180.2 580.0,181.4 580.6,183.4 578.9,182.2 577.2,183.4 577.8,181.4 576.2,180.2 578.2,180.2"/>
<polygon points="251.1,63.7 252.2,66.6 255.2,66.7 252.8,68.5 253.7,71.5 251.1,69.7 248.6,71.5 249.5,68.5 247.0,66.7 250.1,66.6"/>
<polygon points="419.5,235.9 420.3,238.3 422.9,238.4 420.8,239.9 421.6,242.4 419.5,240.9 417.3,242.4 418.1,239.9 416.0,238.4 418.6,238.3"/>
<polygon points="220.6,48.0 221.4,50.3 223.8,50.3 221.8,51.8 222.5,54.1 220.6,52.7 218.6,54.1 219.3,51.8 217.3,50.3 219.8,50.3"/>
<polygon points="199.9,84.3 200.6,86.4 202.8,86.4 201.1,87.7 201.7,89.8 199.9,88.5 198.2,89.8 198.8,87.7 197.1,86.4 199.2,86.4"/>
<polygon points="306.1,426.7 306.8,428.7 309.0,428.8 307.3,430.0 307.9,432.1 306.1,430.9 304.4,432.1 305.0,430.0 303.3,428.8 305.4,428.7"/>
<polygon points="727.1,357.7 727.9,360.1 730.4,360.1 728.4,361.6 729.1,364.0 727.1,362.6 725.0,364.0 725.8,361.6 723.8,360.1 726.3,360.1"/>
<polygon points="448.6,69.9 449.6,72.7 452.5,72.8 450.2,74.5 451.0,77.4 448.6,75.7 446.2,77.4 447.1,74.5 444.7,72.8 447.7,72.7"/>
</g>
<!--                                                                       -->
</svg>)svg";
static_assert (sizeof (STARS_SVG) - 1 == 4456);

// The emblem: a gradient-filled ellipse, bars that thicken from 2 to 9 units on the way down, rays
// every 7.5 degrees, a ring of diamonds, and rings and shapes around the same centre at 392, 250.
// The bars reach furthest sideways, from 150 to 634, and the rays furthest up and down, from 40 to
// 460; together they set the extent that is fitted into the emblem's rectangle.
const char EMBLEM_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 784 468" width="784" height="468">
<defs>
<radialGradient id="sun" cx="50%" cy="40%" r="60%">
<stop offset="0" stop-color="#fff3a0"/>
<stop offset="0.5" stop-color="#ffb040"/>
<stop offset="1" stop-color="#e0306a"/>
</radialGradient>
</defs>
<ellipse cx="392" cy="250" rx="230" ry="200" fill="url(#sun)"/>
<rect x="150" y="300" width="484" height="2" fill="#2a1050"/>
<rect x="150" y="320" width="484" height="3" fill="#2a1050"/>
<rect x="150" y="340" width="484" height="4" fill="#2a1050"/>
<rect x="150" y="360" width="484" height="5" fill="#2a1050"/>
<rect x="150" y="380" width="484" height="6" fill="#2a1050"/>
<rect x="150" y="400" width="484" height="7" fill="#2a1050"/>
<rect x="150" y="420" width="484" height="8" fill="#2a1050"/>
<rect x="150" y="440" width="484" height="9" fill="#2a1050"/>
<ellipse cx="392" cy="250" rx="150" ry="130" fill="none" stroke="#fff6e0" stroke-width="6"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 632.0,250.0 631.7,261.0"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 629.9,277.4 628.0,288.3"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 623.8,304.4 620.3,314.9"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 613.7,330.4 608.6,340.4"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 599.8,355.0 593.3,364.4"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 582.4,377.8 574.5,386.4"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 561.7,398.5 552.6,406.1"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 538.1,416.6 527.9,423.1"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 512.0,431.9 501.0,437.1"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 483.8,444.0 472.1,448.0"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 454.1,452.8 441.9,455.4"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 423.3,458.2 410.8,459.4"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 392.0,460.0 379.4,459.7"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 360.7,458.2 348.3,456.5"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 329.9,452.8 317.8,449.7"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 300.2,444.0 288.7,439.5"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 272.0,431.9 261.3,426.1"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 245.9,416.6 236.1,409.7"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 222.3,398.5 213.6,390.5"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 201.6,377.8 194.2,368.9"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 184.2,355.0 178.2,345.3"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 170.3,330.4 165.8,320.1"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 160.2,304.4 157.2,293.7"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 154.1,277.4 152.7,266.5"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 152.0,250.0 152.3,239.0"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 154.1,222.6 156.0,211.7"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 160.2,195.6 163.7,185.1"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 170.3,169.6 175.4,159.6"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 184.2,145.0 190.7,135.6"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 201.6,122.2 209.5,113.6"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 222.3,101.5 231.4,93.9"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 245.9,83.4 256.1,76.9"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 272.0,68.1 283.0,62.9"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 300.2,56.0 311.9,52.0"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 329.9,47.2 342.1,44.6"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 360.7,41.8 373.2,40.6"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 392.0,40.0 404.6,40.3"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 423.3,41.8 435.7,43.5"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 454.1,47.2 466.2,50.3"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 483.8,56.0 495.3,60.5"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 512.0,68.1 522.7,73.9"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 538.1,83.4 547.9,90.3"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 561.7,101.5 570.4,109.5"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 582.4,122.2 589.8,131.1"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 599.8,145.0 605.8,154.7"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 613.7,169.6 618.2,179.9"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 623.8,195.6 626.8,206.3"/>
<polygon fill="#ffd070" opacity="0.5" points="392,250 629.9,222.6 631.3,233.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="582.0,244.0 586.0,250.0 582.0,256.0 578.0,250.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="581.3,258.4 585.3,264.4 581.3,270.4 577.3,264.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="579.1,272.7 583.1,278.7 579.1,284.7 575.1,278.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="575.5,286.7 579.5,292.7 575.5,298.7 571.5,292.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="570.5,300.4 574.5,306.4 570.5,312.4 566.5,306.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="564.2,313.7 568.2,319.7 564.2,325.7 560.2,319.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="556.5,326.5 560.5,332.5 556.5,338.5 552.5,332.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="547.6,338.6 551.6,344.6 547.6,350.6 543.6,344.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="537.5,350.1 541.5,356.1 537.5,362.1 533.5,356.1"/>
<polygon fill="#fff6e0" opacity="0.8" points="526.4,360.7 530.4,366.7 526.4,372.7 522.4,366.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="514.1,370.4 518.1,376.4 514.1,382.4 510.1,376.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="501.0,379.2 505.0,385.2 501.0,391.2 497.0,385.2"/>
<polygon fill="#fff6e0" opacity="0.8" points="487.0,386.9 491.0,392.9 487.0,398.9 483.0,392.9"/>
<polygon fill="#fff6e0" opacity="0.8" points="472.3,393.5 476.3,399.5 472.3,405.5 468.3,399.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="457.0,399.0 461.0,405.0 457.0,411.0 453.0,405.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="441.2,403.4 445.2,409.4 441.2,415.4 437.2,409.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="425.0,406.5 429.0,412.5 425.0,418.5 421.0,412.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="408.6,408.4 412.6,414.4 408.6,420.4 404.6,414.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="392.0,409.0 396.0,415.0 392.0,421.0 388.0,415.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="375.4,408.4 379.4,414.4 375.4,420.4 371.4,414.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="359.0,406.5 363.0,412.5 359.0,418.5 355.0,412.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="342.8,403.4 346.8,409.4 342.8,415.4 338.8,409.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="327.0,399.0 331.0,405.0 327.0,411.0 323.0,405.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="311.7,393.5 315.7,399.5 311.7,405.5 307.7,399.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="297.0,386.9 301.0,392.9 297.0,398.9 293.0,392.9"/>
<polygon fill="#fff6e0" opacity="0.8" points="283.0,379.2 287.0,385.2 283.0,391.2 279.0,385.2"/>
<polygon fill="#fff6e0" opacity="0.8" points="269.9,370.4 273.9,376.4 269.9,382.4 265.9,376.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="257.6,360.7 261.6,366.7 257.6,372.7 253.6,366.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="246.5,350.1 250.5,356.1 246.5,362.1 242.5,356.1"/>
<polygon fill="#fff6e0" opacity="0.8" points="236.4,338.6 240.4,344.6 236.4,350.6 232.4,344.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="227.5,326.5 231.5,332.5 227.5,338.5 223.5,332.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="219.8,313.7 223.8,319.7 219.8,325.7 215.8,319.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="213.5,300.4 217.5,306.4 213.5,312.4 209.5,306.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="208.5,286.7 212.5,292.7 208.5,298.7 204.5,292.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="204.9,272.7 208.9,278.7 204.9,284.7 200.9,278.7"/>
<polygon fill="#fff6e0" opacity="0.8" points="202.7,258.4 206.7,264.4 202.7,270.4 198.7,264.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="202.0,244.0 206.0,250.0 202.0,256.0 198.0,250.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="202.7,229.6 206.7,235.6 202.7,241.6 198.7,235.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="204.9,215.3 208.9,221.3 204.9,227.3 200.9,221.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="208.5,201.3 212.5,207.3 208.5,213.3 204.5,207.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="213.5,187.6 217.5,193.6 213.5,199.6 209.5,193.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="219.8,174.3 223.8,180.3 219.8,186.3 215.8,180.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="227.5,161.5 231.5,167.5 227.5,173.5 223.5,167.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="236.4,149.4 240.4,155.4 236.4,161.4 232.4,155.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="246.5,137.9 250.5,143.9 246.5,149.9 242.5,143.9"/>
<polygon fill="#fff6e0" opacity="0.8" points="257.6,127.3 261.6,133.3 257.6,139.3 253.6,133.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="269.9,117.6 273.9,123.6 269.9,129.6 265.9,123.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="283.0,108.8 287.0,114.8 283.0,120.8 279.0,114.8"/>
<polygon fill="#fff6e0" opacity="0.8" points="297.0,101.1 301.0,107.1 297.0,113.1 293.0,107.1"/>
<polygon fill="#fff6e0" opacity="0.8" points="311.7,94.5 315.7,100.5 311.7,106.5 307.7,100.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="327.0,89.0 331.0,95.0 327.0,101.0 323.0,95.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="342.8,84.6 346.8,90.6 342.8,96.6 338.8,90.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="359.0,81.5 363.0,87.5 359.0,93.5 355.0,87.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="375.4,79.6 379.4,85.6 375.4,91.6 371.4,85.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="392.0,79.0 396.0,85.0 392.0,91.0 388.0,85.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="408.6,79.6 412.6,85.6 408.6,91.6 404.6,85.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="425.0,81.5 429.0,87.5 425.0,93.5 421.0,87.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="441.2,84.6 445.2,90.6 441.2,96.6 437.2,90.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="457.0,89.0 461.0,95.0 457.0,101.0 453.0,95.0"/>
<polygon fill="#fff6e0" opacity="0.8" points="472.3,94.5 476.3,100.5 472.3,106.5 468.3,100.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="487.0,101.1 491.0,107.1 487.0,113.1 483.0,107.1"/>
<polygon fill="#fff6e0" opacity="0.8" points="501.0,108.8 505.0,114.8 501.0,120.8 497.0,114.8"/>
<polygon fill="#fff6e0" opacity="0.8" points="514.1,117.6 518.1,123.6 514.1,129.6 510.1,123.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="526.4,127.3 530.4,133.3 526.4,139.3 522.4,133.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="537.5,137.9 541.5,143.9 537.5,149.9 533.5,143.9"/>
<polygon fill="#fff6e0" opacity="0.8" points="547.6,149.4 551.6,155.4 547.6,161.4 543.6,155.4"/>
<polygon fill="#fff6e0" opacity="0.8" points="556.5,161.5 560.5,167.5 556.5,173.5 552.5,167.5"/>
<polygon fill="#fff6e0" opacity="0.8" points="564.2,174.3 568.2,180.3 564.2,186.3 560.2,180.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="570.5,187.6 574.5,193.6 570.5,199.6 566.5,193.6"/>
<polygon fill="#fff6e0" opacity="0.8" points="575.5,201.3 579.5,207.3 575.5,213.3 571.5,207.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="579.1,215.3 583.1,221.3 579.1,227.3 575.1,221.3"/>
<polygon fill="#fff6e0" opacity="0.8" points="581.3,229.6 585.3,235.6 581.3,241.6 577.3,235.6"/>
<ellipse cx="392" cy="250" rx="60" ry="52" fill="none" stroke="#ffd070" stroke-opacity="0.4" stroke-width="1.5"/>
<ellipse cx="392" cy="250" rx="90" ry="78" fill="none" stroke="#ffd070" stroke-opacity="0.4" stroke-width="1.5"/>
<ellipse cx="392" cy="250" rx="120" ry="104" fill="none" stroke="#ffd070" stroke-opacity="0.4" stroke-width="1.5"/>
<ellipse cx="392" cy="250" rx="150" ry="130" fill="none" stroke="#ffd070" stroke-opacity="0.4" stroke-width="1.5"/>
<ellipse cx="392" cy="250" rx="180" ry="156" fill="none" stroke="#ffd070" stroke-opacity="0.4" stroke-width="1.5"/>
<ellipse cx="392" cy="250" rx="210" ry="182" fill="none" stroke="#ffd070" stroke-opacity="0.4" stroke-width="1.5"/>
<path d="M 392 120 L 452 250 L 392 380 L 332 250 Z" fill="#2a1050" stroke="#fff6e0" stroke-width="4"/>
<path d="M 300 250 Q 392 170 484 250 Q 392 330 300 250 Z" fill="none" stroke="#ffb040" stroke-width="3"/>
<!--                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                       -->
</svg>)svg";
static_assert (sizeof (EMBLEM_SVG) - 1 == 18011);

// Builds one layer from its text, whose length leaves out the terminating null. The caller owns
// the drawable; null comes back when JUCE can read the data neither as an image nor as SVG.
std::unique_ptr<juce::Drawable> MakeLayer (const char* svg, size_t size)
{
    return juce::Drawable::createFromImageData (svg, size);
}

// Maps the drawing's bounds, the extent of its shapes, onto the rectangle in both directions
// independently, so proportions are not kept: the landscape is squeezed into the lower half of the
// view while taking its full width. The final 1.0 is the opacity, as these layers take no part in
// the stars' fading.
void DrawStretched (juce::Graphics& g, juce::Drawable& layer, juce::Rectangle<float> area)
{
    layer.drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace

ZurovadeRezudiziv::~ZurovadeRezudiziv()
{
    // Stopped first, while the layers and the phases a tick uses still exist.
    stopTimer (mTimerId);
}

// Records whether signing in is under way and starts the animation when it begins. Its end does
// not stop the timer here: ticks that still arrive leave the grid phase as it is and drop the
// stars' rotation.
void ZurovadeRezudiziv::OnSigningIn (bool signingIn)
{
    mSigningIn = signingIn;
    // Layers built earlier, by a paint or an earlier call, are reused, as Init is then skipped.
    // The test does not look at `mLayersTried`, so a failed build is tried again at each signing
    // in, whereas painting tries only while nothing has been tried. Without all layers the start
    // is left out, which spares ticks that would repaint nothing.
    if (signingIn && (mLayersReady || Init()))
        Start();
}

// Parses the four texts and reports whether all of them became drawables. It can run again after a
// failure: each assignment replaces the layer and frees the one it held.
bool ZurovadeRezudiziv::Init()
{
    // Marked before parsing and left set on failure, which is what stops paint from parsing all
    // the texts again at every repaint.
    mLayersTried = true;
    mBackground = MakeLayer (BACKGROUND_SVG, sizeof (BACKGROUND_SVG) - 1);
    mLandscape = MakeLayer (LANDSCAPE_SVG, sizeof (LANDSCAPE_SVG) - 1);
    mStars = MakeLayer (STARS_SVG, sizeof (STARS_SVG) - 1);
    mEmblem = MakeLayer (EMBLEM_SVG, sizeof (EMBLEM_SVG) - 1);
    mLayersReady = mBackground != nullptr && mLandscape != nullptr && mStars != nullptr && mEmblem != nullptr;
    return mLayersReady;
}

// One animation step: advances the phases, derives the stars' transform and opacity from them and
// requests a repaint. The result depends on the number of ticks, not on elapsed time, so a
// different timer interval changes the speed of every motion.
void ZurovadeRezudiziv::timerCallback (int id)
{
    if (id != mTimerId)
        return;

    // Advances whether signing in or not. The rotation below uses it as an absolute angle, so when
    // signing in resumes the stars take the angle the phase has reached meanwhile, not the one
    // they last had.
    mPulsePhase += PULSE_STEP;
    if (mSigningIn)
    {
        // Starting from phase 1 and count 0, successive ticks give 1.05, 1.10, 1.15, 1.20 and
        // 1.25, with the count reaching 5; the next tick returns them to 1 and 0. Counting whole
        // ticks avoids comparing the summed float with a limit it may miss by a rounding error.
        if (mGridTicks >= GRID_TICKS_PER_CYCLE)
        {
            mGridPhase = 1.0f;
            // Has to be reset with the phase; otherwise this branch would run at every signing-in
            // tick and the grid would stand still.
            mGridTicks = 0;
        }
        else
        {
            mGridPhase += GRID_STEP;
            ++mGridTicks;
        }

        // The centre of the stars' own bounds, in the drawing's coordinates, since the rotation
        // applies before the scaling below. Without a star layer the origin is used, which does
        // not show, as paint then draws nothing.
        const auto centre = mStars != nullptr ? mStars->getDrawableBounds().getCentre() : juce::Point<float>();
        // Built afresh from the whole phase instead of turning the previous transform further, so
        // neither rounding errors nor the scaling added below pile up. At phase 1.5 the angle is
        // 0.75 radians, about 43 degrees.
        mStarsTransform = juce::AffineTransform::rotation (mPulsePhase / 2.0f, centre.x, centre.y);
    }
    else
    {
        // Drops the last rotation and also the last tick's scaling; without this the factor below
        // would multiply in again at every tick.
        mStarsTransform = {};
    }

    // A layer without width would scale by infinity; it is then left unscaled.
    const auto starsWidth = mStars != nullptr ? mStars->getDrawableBounds().getWidth() : 0.0f;
    // `scaled` acts after the rotation, so the turned field is stretched along the view's width:
    // bounds 680 wide in a view of 1360 would give a factor of 2. Heights stay unscaled. The
    // view's width is read here and not while painting, so after a resize the stars take the new
    // stretch at the next tick.
    if (starsWidth > 0.0f)
        mStarsTransform = mStarsTransform.scaled ((float) getWidth() / starsWidth, 1.0f);

    const auto s = juce::dsp::FastMathApproximations::sin (mPulsePhase);
    // The absolute value takes the sign away, and the limits keep the opacity between 0.2 and 1
    // whatever the sine returns. At phase 0.03 the sine is about 0.03 and 0.2 is used; at phase
    // 1.5 it is about 0.997 and passes unchanged.
    mStarsOpacity = juce::jlimit (MIN_STARS_OPACITY, MAX_STARS_OPACITY, std::abs (s));

    repaint();
}

// Paints from back to front: sky, landscape, stars, horizon and grid, emblem. It moves no phase,
// so repaints from other causes, such as a window being uncovered, do not speed the motion up.
void ZurovadeRezudiziv::paint (juce::Graphics& g)
{
    // The layers are built when the animation is first shown: a start whose module loads never shows it.
    if (! mLayersReady && ! mLayersTried)
        Init();
    // Covers a failed build too: nothing at all is drawn then, not a partial scene, and the
    // pointers dereferenced below need all four layers.
    if (mBackground == nullptr || mLandscape == nullptr || mStars == nullptr || mEmblem == nullptr)
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    // The horizon row. Integer division gives an odd row to the lower part: at height 469 the
    // upper part has 234 rows and the lower 235, which is why the lower height is written as h -
    // m.
    const auto m = h / 2;

    DrawStretched (g, *mBackground, juce::Rectangle<int> (0, 0, w, h).toFloat());
    DrawStretched (g, *mLandscape, juce::Rectangle<int> (0, m, w, h - m).toFloat());

    {
        // The saved state limits the clip below to this block. Without it the grid and the
        // emblem's lower rows would be clipped away as well.
        const juce::Graphics::ScopedSaveState state (g);
        // Rotation and the unscaled height can carry stars below the horizon; the clip keeps them
        // out of the landscape. In a view 468 high only rows 0 to 233 show them, so stars turn
        // into and out of sight.
        g.reduceClipRegion (0, 0, w, m);
        mStars->draw (g, mStarsOpacity, mStarsTransform);
    }

    // Holds for every height from 1 up, where h / 2 is smaller than h, and fails at height 0,
    // which keeps the division by h - m below from being by zero.
    if (h > m)
    {
        g.setColour (juce::Colours::darkred);
        g.fillRect (0, m, w, 1);

        // Kept as a float, since the small growing steps would lose their fractions in whole
        // pixels and the lines would move unevenly.
        auto y = (float) m;
        // The test comes before the step, so the last line can land below the view, where clipping
        // drops it. At height 468 and phase 1 the loop draws 18 lines: the seventeenth lies 229.5
        // below the horizon, the eighteenth 256.5, past the 234 rows there are. Counting starts at
        // 1, as 0 would put a line on the horizon again.
        for (int i = 1; y < (float) h; ++i)
        {
            // Line n lies 0.75 x n x (n + 1) x phase below the horizon. With the horizon at 234,
            // phase 1 puts the first five at 235.5, 238.5, 243, 249 and 256.5; phase 1.25 puts the
            // fifth at about 262.1, while the first moves by less than half a pixel. The phase
            // must stay above 0 here: at 0 `y` would not move and the loop would not end.
            y += GRID_SPACING * (float) i * mGridPhase;
            const auto amount = juce::jlimit (0.0f, 1.0f, (y - (float) m) / (float) (h - m));
            g.setColour (juce::Colours::darkred.interpolatedWith (juce::Colours::red, amount));
            g.fillRect (0, (int) y, w, 1);
        }
    }

    // Last, so it lies over the horizon and the grid. In a view of 784 x 468 the rectangle starts
    // at x 248, y 47 and ends above row 254. In a view narrower than 288, or with fewer than 187
    // rows above the horizon, x or y goes negative and the emblem is cut at the edge.
    DrawStretched (g, *mEmblem,
                   juce::Rectangle<int> (w / 2 - EMBLEM_WIDTH / 2, m - EMBLEM_RISE, EMBLEM_WIDTH, EMBLEM_HEIGHT)
                       .toFloat());
}
