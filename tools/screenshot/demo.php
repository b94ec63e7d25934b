<?php
// ร้านหนังสือเล็ก ๆ: ราคาและข้อความสำหรับหน้าร้าน
// ������� UTF-8 �Ѻ TIS-620 ���к�÷Ѵ (��÷Ѵ����� TIS-620)

const SHOP_NAME = 'ร้านหนังสือริมน้ำ';

// คืนข้อความทักทายตามช่วงเวลาของวัน
function greeting(int $hour): string
{
    if ($hour < 12) {
        return "สวัสดีตอนเช้า";
    } elseif ($hour < 18) {
        return "���ʴյ͹����";
    }
    return "สวัสดีตอนเย็น";
}

$books = [
    ['title' => 'นิทานก่อนนอน', 'price' => 120],
    ['title' => '�����������', 'price' => 350],
    ['title' => 'คู่มือ PHP ฉบับย่อ', 'price' => 299],
];
echo greeting((int) date('G')) . ' ' . SHOP_NAME . "\n";
foreach ($books as $book) {
    // ราคาเป็นบาท ไม่รวมค่าส่ง
    printf("%s: %d บาท\n", $book['title'], $book['price']);
}
