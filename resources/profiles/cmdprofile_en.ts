<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
    <context>
        <name>Profile</name>
        <message>
            <source>Подключение к серверу</source>
            <translation>Server connection</translation>
        </message>
        <message>
            <source>Сервер мониторинга</source>
            <translation>Monitoring server</translation>
        </message>
        <message>
            <source>Протокол</source>
            <translation>Protocol</translation>
        </message>
        <message>
            <source>TCP</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>UDP</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>Адрес сервера</source>
            <translation>Server address</translation>
        </message>
        <message>
            <source>Порт</source>
            <translation>Port</translation>
        </message>
        <message>
            <source>Мобильный интернет</source>
            <translation>Mobile internet</translation>
        </message>
        <message>
            <source>Точка доступа (APN)</source>
            <translation>Access point (APN)</translation>
        </message>
        <message>
            <source>Передача данных</source>
            <translation>Data transfer</translation>
        </message>
        <message>
            <source>Интервал в движении</source>
            <translation>Interval while moving</translation>
        </message>
        <message>
            <source>с</source>
            <translation>s</translation>
        </message>
        <message>
            <source>Интервал на стоянке</source>
            <translation>Interval while parked</translation>
        </message>
        <message>
            <source>Передача при повороте</source>
            <translation>Send on turn</translation>
        </message>
        <message>
            <source>Энергосбережение</source>
            <translation>Power saving</translation>
        </message>
        <message>
            <source>Режим сна</source>
            <translation>Sleep mode</translation>
        </message>
        <message>
            <source>Выключен</source>
            <translation>Off</translation>
        </message>
        <message>
            <source>Лёгкий сон</source>
            <translation>Light sleep</translation>
        </message>
        <message>
            <source>Глубокий сон</source>
            <translation>Deep sleep</translation>
        </message>
        <message>
            <source>Засыпать через</source>
            <translation>Sleep after</translation>
        </message>
        <message>
            <source>мин</source>
            <translation>min</translation>
        </message>
        <message>
            <source>Порог разряда батареи</source>
            <translation>Low battery threshold</translation>
        </message>
        <message>
            <source>мВ</source>
            <translation>mV</translation>
        </message>
        <message>
            <source>Входы и тревоги</source>
            <translation>Inputs and alarms</translation>
        </message>
        <message>
            <source>Вход 1</source>
            <translation>Input 1</translation>
        </message>
        <message>
            <source>Зажигание</source>
            <translation>Ignition</translation>
        </message>
        <message>
            <source>Тревожная кнопка</source>
            <translation>Panic button</translation>
        </message>
        <message>
            <source>Датчик двери</source>
            <translation>Door sensor</translation>
        </message>
        <message>
            <source>Контроль скорости</source>
            <translation>Speed monitoring</translation>
        </message>
        <message>
            <source>Включен</source>
            <translation>On</translation>
        </message>
        <message>
            <source>Ограничение скорости</source>
            <translation>Speed limit</translation>
        </message>
        <message>
            <source>км/ч</source>
            <translation>km/h</translation>
        </message>
        <message>
            <source>Телефон SOS</source>
            <translation>SOS phone</translation>
        </message>
        <message>
            <source>Связь</source>
            <translation>Communication</translation>
        </message>
        <message>
            <source>Адрес сервера (основной и резервный)</source>
            <translation>Server address (main and backup)</translation>
        </message>
        <message>
            <source>Пользователь APN</source>
            <translation>APN user</translation>
        </message>
        <message>
            <source>Пароль APN</source>
            <translation>APN password</translation>
        </message>
        <message>
            <source>Передача в роуминге</source>
            <translation>Sending in roaming</translation>
        </message>
        <message>
            <source>Запрещена</source>
            <translation>Forbidden</translation>
        </message>
        <message>
            <source>Разрешена</source>
            <translation>Allowed</translation>
        </message>
        <message>
            <source>Передача по расстоянию</source>
            <translation>Send by distance</translation>
        </message>
        <message>
            <source>м</source>
            <translation>m</translation>
        </message>
        <message>
            <source>Контрольное сообщение</source>
            <translation>Check message</translation>
        </message>
        <message>
            <source>Устройство</source>
            <translation>Device</translation>
        </message>
        <message>
            <source>Версия прошивки</source>
            <translation>Firmware version</translation>
        </message>
        <message>
            <source>Прошивка</source>
            <translation>Firmware</translation>
        </message>
        <message>
            <source>Аппаратная версия</source>
            <translation>Hardware version</translation>
        </message>
        <message>
            <source>Дата сборки</source>
            <translation>Build date</translation>
        </message>
        <message>
            <source>Часовой пояс</source>
            <translation>Time zone</translation>
        </message>
        <message>
            <source>ч</source>
            <translation>h</translation>
        </message>
        <message>
            <source>Индикация</source>
            <translation>Indication</translation>
        </message>
        <message>
            <source>Выключена</source>
            <translation>Off</translation>
        </message>
        <message>
            <source>Включена</source>
            <translation>On</translation>
        </message>
        <message>
            <source>Первые 5 минут</source>
            <translation>First 5 minutes</translation>
        </message>
        <message>
            <source>Безопасность</source>
            <translation>Security</translation>
        </message>
        <message>
            <source>Новый пароль устройства</source>
            <translation>New device password</translation>
        </message>
        <message>
            <source>Информация</source>
            <translation>Information</translation>
        </message>
        <message>
            <source>Идентификаторы</source>
            <translation>Identifiers</translation>
        </message>
        <message>
            <source>IMEI</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>ICCID SIM-карты</source>
            <translation>SIM card ICCID</translation>
        </message>
        <message>
            <source>Состояние GSM</source>
            <translation>GSM state</translation>
        </message>
        <message>
            <source>Оператор</source>
            <translation>Operator</translation>
        </message>
        <message>
            <source>Уровень сигнала</source>
            <translation>Signal level</translation>
        </message>
        <message>
            <source>из 31</source>
            <translation>of 31</translation>
        </message>
        <message>
            <source>Точка доступа GPRS</source>
            <translation>GPRS access point</translation>
        </message>
        <message>
            <source>APN</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>Пользователь</source>
            <translation>User</translation>
        </message>
        <message>
            <source>Пароль</source>
            <translation>Password</translation>
        </message>
        <message>
            <source>Основной сервер</source>
            <translation>Main server</translation>
        </message>
        <message>
            <source>Адрес</source>
            <translation>Address</translation>
        </message>
        <message>
            <source>Резервный сервер</source>
            <translation>Backup server</translation>
        </message>
        <message>
            <source>Протокол передачи</source>
            <translation>Transfer protocol</translation>
        </message>
        <message>
            <source>Формат пакетов</source>
            <translation>Packet format</translation>
        </message>
        <message>
            <source>Двоичный</source>
            <translation>Binary</translation>
        </message>
        <message>
            <source>Текстовый</source>
            <translation>Text</translation>
        </message>
        <message>
            <source>Ожидание подтверждения</source>
            <translation>Waiting for confirmation</translation>
        </message>
        <message>
            <source>Роуминг</source>
            <translation>Roaming</translation>
        </message>
        <message>
            <source>Множитель интервалов</source>
            <translation>Interval multiplier</translation>
        </message>
        <message>
            <source>SMS-команды</source>
            <translation>SMS commands</translation>
        </message>
        <message>
            <source>Приём SMS-команд</source>
            <translation>Accept SMS commands</translation>
        </message>
        <message>
            <source>Только с доверенного номера</source>
            <translation>Trusted number only</translation>
        </message>
        <message>
            <source>С любого номера</source>
            <translation>From any number</translation>
        </message>
        <message>
            <source>Доверенный номер</source>
            <translation>Trusted number</translation>
        </message>
        <message>
            <source>Интервалы передачи</source>
            <translation>Sending intervals</translation>
        </message>
        <message>
            <source>В движении</source>
            <translation>Moving</translation>
        </message>
        <message>
            <source>На стоянке</source>
            <translation>Parked</translation>
        </message>
        <message>
            <source>При повороте на</source>
            <translation>On a turn of</translation>
        </message>
        <message>
            <source>Расстояние</source>
            <translation>Distance</translation>
        </message>
        <message>
            <source>Режим</source>
            <translation>Mode</translation>
        </message>
        <message>
            <source>Интервал</source>
            <translation>Interval</translation>
        </message>
        <message>
            <source>Чёрный ящик</source>
            <translation>Black box</translation>
        </message>
        <message>
            <source>Порядок выгрузки</source>
            <translation>Upload order</translation>
        </message>
        <message>
            <source>Сначала новые</source>
            <translation>Newest first</translation>
        </message>
        <message>
            <source>Сначала старые</source>
            <translation>Oldest first</translation>
        </message>
        <message>
            <source>Записей в памяти</source>
            <translation>Records in memory</translation>
        </message>
        <message>
            <source>При заполнении</source>
            <translation>When full</translation>
        </message>
        <message>
            <source>Перезаписывать старые</source>
            <translation>Overwrite oldest</translation>
        </message>
        <message>
            <source>Останавливать запись</source>
            <translation>Stop recording</translation>
        </message>
        <message>
            <source>Навигация</source>
            <translation>Navigation</translation>
        </message>
        <message>
            <source>Навигационные системы</source>
            <translation>Navigation systems</translation>
        </message>
        <message>
            <source>Системы</source>
            <translation>Systems</translation>
        </message>
        <message>
            <source>GPS</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>GPS + ГЛОНАСС</source>
            <translation>GPS + GLONASS</translation>
        </message>
        <message>
            <source>GPS + ГЛОНАСС + BeiDou</source>
            <translation>GPS + GLONASS + BeiDou</translation>
        </message>
        <message>
            <source>Фильтр стоянки</source>
            <translation>Parking filter</translation>
        </message>
        <message>
            <source>Минимум спутников</source>
            <translation>Minimum satellites</translation>
        </message>
        <message>
            <source>Одометр</source>
            <translation>Odometer</translation>
        </message>
        <message>
            <source>Пробег</source>
            <translation>Mileage</translation>
        </message>
        <message>
            <source>км</source>
            <translation>km</translation>
        </message>
        <message>
            <source>Источник</source>
            <translation>Source</translation>
        </message>
        <message>
            <source>CAN-шина</source>
            <translation>CAN bus</translation>
        </message>
        <message>
            <source>Смещение от UTC</source>
            <translation>UTC offset</translation>
        </message>
        <message>
            <source>Акселерометр</source>
            <translation>Accelerometer</translation>
        </message>
        <message>
            <source>Чувствительность</source>
            <translation>Sensitivity</translation>
        </message>
        <message>
            <source>Определение движения</source>
            <translation>Motion detection</translation>
        </message>
        <message>
            <source>По навигации</source>
            <translation>By navigation</translation>
        </message>
        <message>
            <source>По акселерометру</source>
            <translation>By accelerometer</translation>
        </message>
        <message>
            <source>Задержка стоянки</source>
            <translation>Parking delay</translation>
        </message>
        <message>
            <source>Определение поездок</source>
            <translation>Trip detection</translation>
        </message>
        <message>
            <source>Признак поездки</source>
            <translation>Trip flag</translation>
        </message>
        <message>
            <source>Вход 1 (зажигание)</source>
            <translation>Input 1 (ignition)</translation>
        </message>
        <message>
            <source>Напряжение питания</source>
            <translation>Supply voltage</translation>
        </message>
        <message>
            <source>Минимальная поездка</source>
            <translation>Minimum trip</translation>
        </message>
        <message>
            <source>Стиль вождения</source>
            <translation>Driving style</translation>
        </message>
        <message>
            <source>Порог ускорения</source>
            <translation>Acceleration threshold</translation>
        </message>
        <message>
            <source>мg</source>
            <translation>mg</translation>
        </message>
        <message>
            <source>Порог торможения</source>
            <translation>Braking threshold</translation>
        </message>
        <message>
            <source>Порог поворота</source>
            <translation>Turn threshold</translation>
        </message>
        <message>
            <source>Питание</source>
            <translation>Power</translation>
        </message>
        <message>
            <source>Контроль питания</source>
            <translation>Power monitoring</translation>
        </message>
        <message>
            <source>Тревога при отключении питания</source>
            <translation>Alarm on power loss</translation>
        </message>
        <message>
            <source>Нет</source>
            <translation>No</translation>
        </message>
        <message>
            <source>Да</source>
            <translation>Yes</translation>
        </message>
        <message>
            <source>Минимальное внешнее питание</source>
            <translation>Minimum external power</translation>
        </message>
        <message>
            <source>Светодиоды</source>
            <translation>LEDs</translation>
        </message>
        <message>
            <source>Выключены</source>
            <translation>Off</translation>
        </message>
        <message>
            <source>Включены</source>
            <translation>On</translation>
        </message>
        <message>
            <source>Входы и выходы</source>
            <translation>Inputs and outputs</translation>
        </message>
        <message>
            <source>Цифровые входы</source>
            <translation>Digital inputs</translation>
        </message>
        <message>
            <source>Вход 2</source>
            <translation>Input 2</translation>
        </message>
        <message>
            <source>Антидребезг</source>
            <translation>Debounce</translation>
        </message>
        <message>
            <source>мс</source>
            <translation>ms</translation>
        </message>
        <message>
            <source>Управление выходом</source>
            <translation>Output control</translation>
        </message>
        <message>
            <source>Выход</source>
            <translation>Output</translation>
        </message>
        <message>
            <source>Выход 1</source>
            <translation>Output 1</translation>
        </message>
        <message>
            <source>Выход 2</source>
            <translation>Output 2</translation>
        </message>
        <message>
            <source>Состояние</source>
            <translation>State</translation>
        </message>
        <message>
            <source>Выключить</source>
            <translation>Switch off</translation>
        </message>
        <message>
            <source>Включить</source>
            <translation>Switch on</translation>
        </message>
        <message>
            <source>Чтение CAN</source>
            <translation>CAN reading</translation>
        </message>
        <message>
            <source>Выключено</source>
            <translation>Off</translation>
        </message>
        <message>
            <source>Включено</source>
            <translation>On</translation>
        </message>
        <message>
            <source>Скорость шины</source>
            <translation>Bus speed</translation>
        </message>
        <message>
            <source>125 кбит/с</source>
            <translation>125 kbit/s</translation>
        </message>
        <message>
            <source>250 кбит/с</source>
            <translation>250 kbit/s</translation>
        </message>
        <message>
            <source>500 кбит/с</source>
            <translation>500 kbit/s</translation>
        </message>
        <message>
            <source>Только прослушивание</source>
            <translation>Listen only</translation>
        </message>
        <message>
            <source>Обычный</source>
            <translation>Normal</translation>
        </message>
        <message>
            <source>Датчик уровня топлива</source>
            <translation>Fuel level sensor</translation>
        </message>
        <message>
            <source>Адрес RS-485</source>
            <translation>RS-485 address</translation>
        </message>
        <message>
            <source>Объём бака</source>
            <translation>Tank volume</translation>
        </message>
        <message>
            <source>л</source>
            <translation>l</translation>
        </message>
        <message>
            <source>Фильтрация</source>
            <translation>Filtering</translation>
        </message>
        <message>
            <source>Средняя</source>
            <translation>Medium</translation>
        </message>
        <message>
            <source>Сильная</source>
            <translation>High</translation>
        </message>
        <message>
            <source>Датчики температуры</source>
            <translation>Temperature sensors</translation>
        </message>
        <message>
            <source>Нижний порог</source>
            <translation>Lower threshold</translation>
        </message>
        <message>
            <source>°C</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>Верхний порог</source>
            <translation>Upper threshold</translation>
        </message>
        <message>
            <source>Тревога</source>
            <translation>Alarm</translation>
        </message>
        <message>
            <source>Идентификация водителя</source>
            <translation>Driver identification</translation>
        </message>
        <message>
            <source>Идентификация</source>
            <translation>Identification</translation>
        </message>
        <message>
            <source>Ключ iButton</source>
            <translation>iButton key</translation>
        </message>
        <message>
            <source>Карта RFID</source>
            <translation>RFID card</translation>
        </message>
        <message>
            <source>Сброс водителя через</source>
            <translation>Reset driver after</translation>
        </message>
        <message>
            <source>Тревоги и зоны</source>
            <translation>Alarms and zones</translation>
        </message>
        <message>
            <source>Превышение скорости</source>
            <translation>Speeding</translation>
        </message>
        <message>
            <source>Контроль</source>
            <translation>Monitoring</translation>
        </message>
        <message>
            <source>Ограничение</source>
            <translation>Limit</translation>
        </message>
        <message>
            <source>Длительность</source>
            <translation>Duration</translation>
        </message>
        <message>
            <source>Телефоны SOS</source>
            <translation>SOS phones</translation>
        </message>
        <message>
            <source>Телефон 1</source>
            <translation>Phone 1</translation>
        </message>
        <message>
            <source>Телефон 2</source>
            <translation>Phone 2</translation>
        </message>
        <message>
            <source>Телефон 3</source>
            <translation>Phone 3</translation>
        </message>
        <message>
            <source>Геозоны</source>
            <translation>Geofences</translation>
        </message>
        <message>
            <source>Зона,Широта,Долгота,Радиус (м)</source>
            <translation>Zone,Latitude,Longitude,Radius (m)</translation>
        </message>
        <message>
            <source>Номер зоны</source>
            <translation>Zone number</translation>
        </message>
        <message>
            <source>Широта</source>
            <translation>Latitude</translation>
        </message>
        <message>
            <source>Долгота</source>
            <translation>Longitude</translation>
        </message>
        <message>
            <source>Радиус</source>
            <translation>Radius</translation>
        </message>
        <message>
            <source>Пароль устройства</source>
            <translation>Device password</translation>
        </message>
        <message>
            <source>Новый пароль</source>
            <translation>New password</translation>
        </message>
        <message>
            <source>Сброс к заводским настройкам</source>
            <translation>Factory reset</translation>
        </message>
        <message>
            <source>Время работы</source>
            <translation>Uptime</translation>
        </message>
        <message>
            <source>Скорость</source>
            <translation>Speed</translation>
        </message>
        <message>
            <source>Курс</source>
            <translation>Heading</translation>
        </message>
        <message>
            <source>Спутники</source>
            <translation>Satellites</translation>
        </message>
        <message>
            <source>шт.</source>
            <translation>pcs</translation>
        </message>
        <message>
            <source>Уровень GSM</source>
            <translation>GSM level</translation>
        </message>
        <message>
            <source>дБм</source>
            <translation>dBm</translation>
        </message>
        <message>
            <source>HDOP</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>Питание и входы</source>
            <translation>Power and inputs</translation>
        </message>
        <message>
            <source>Внешнее питание</source>
            <translation>External power</translation>
        </message>
        <message>
            <source>В</source>
            <translation>V</translation>
        </message>
        <message>
            <source>Батарея</source>
            <translation>Battery</translation>
        </message>
        <message>
            <source>Температура платы</source>
            <translation>Board temperature</translation>
        </message>
        <message>
            <source>Входы</source>
            <translation>Inputs</translation>
        </message>
        <message>
            <source>Выходы</source>
            <translation>Outputs</translation>
        </message>
        <message>
            <source>IP-адрес сервера</source>
            <translation>Server IP address</translation>
        </message>
        <message>
            <source>Сеть GSM</source>
            <translation>GSM network</translation>
        </message>
        <message>
            <source>Нет сети</source>
            <translation>No network</translation>
        </message>
        <message>
            <source>Регистрация</source>
            <translation>Registration</translation>
        </message>
        <message>
            <source>Домашняя сеть</source>
            <translation>Home network</translation>
        </message>
        <message>
            <source>Неизвестно</source>
            <translation>Unknown</translation>
        </message>
        <message>
            <source>Антенна отключена</source>
            <translation>Antenna disconnected</translation>
        </message>
        <message>
            <source>Нет решения</source>
            <translation>No fix</translation>
        </message>
        <message>
            <source>2D</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>3D</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>Поиск спутников</source>
            <translation>Searching satellites</translation>
        </message>
        <message>
            <source>ICCID</source>
            <translation type="unfinished"/>
        </message>
        <message>
            <source>Уровень топлива</source>
            <translation>Fuel level</translation>
        </message>
        <message>
            <source>Переподключение к серверу</source>
            <translation>Server reconnection</translation>
        </message>
        <message>
            <source>Подтверждение индикатором</source>
            <translation>LED confirmation</translation>
        </message>
    </context>
</TS>
