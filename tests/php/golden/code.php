<?php
namespace ร้านค้า;

abstract class TSale extends Base implements Countable
{
    const VAT = 0.07;
    private static ?int $count = null;

    public function Total(array $items): float
    {
        $sum = 0;
        foreach ($items as $key => $value) {
            if ($value > 1_000 && $key !== 'ส่วนลด') {
                $sum += (float) $value * 1.5e3;
            } elseif ((int)$value == 0x1F || $value === 0b101) {
                $sum -= (string) $value . '';
            }
        }
        return $sum ?? .5;
    }
}
$$name = new TSale();
$obj->class = IF_ELSE;
while (true) { break; }
